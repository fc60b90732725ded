SELECT CASE WHEN ur_adr = 1 THEN 'Юридический'
            WHEN fact_adr = 1 THEN 'Фактический'
            WHEN kor_adr = 1 THEN 'Для корреспонденции'
            ELSE '' END AS KIND,
       Adress, IndexStr
FROM Adress
WHERE Contr_cod = :param1
ORDER BY "Код"
