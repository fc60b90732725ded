-- A power of attorney with its contract.
SELECT v.KOD, NULLIF(v.NOMER, '') AS "Номер", v.DATE_START AS "ДатаВыдачи",
  date_text(v.DATE_START) AS "ДатаВыдачиТекст", v.DATE_END AS "СрокДействия",
  date_text(v.DATE_END) AS "СрокДействияТекст",
  date_text(v.DATE_FACT) AS "ДатаФактическойВыдачиТекст",
  NULLIF(v.OSNOV, '') AS "Основание", NULLIF(v.POLMOCH, '') AS "Полномочия",
  COALESCE(NULLIF(d.Noner_doc, ''), NULLIF(v.NOMER_DOC, '')) AS "НомерДоговора",
  NULLIF(v.VIDAN, '') AS "КомуВыдана", NULLIF(v.OT_KOGO, '') AS "ОтКого", NULLIF(v.ISPOLN, '') AS "Исполнитель"
FROM DOVER v LEFT JOIN Dogovor d ON d."Код" = v.DOG_ID
WHERE v.KOD = :param1
