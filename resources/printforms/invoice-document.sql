-- An invoice-facture (SHET) with the act it was shipped under.
SELECT s.ID, NULLIF(s.NOMER_SHET, '') AS "Номер", s.DATE_END AS "Дата",
  date_text(s.DATE_END) AS "ДатаТекст",
  CASE WHEN NOT EXISTS (SELECT 1 FROM SHET_GOODS g WHERE g.DOC_ID = s.ID) THEN NULL
    ELSE '№ п/п 1-' || (SELECT COUNT(*) FROM SHET_GOODS g WHERE g.DOC_ID = s.ID)
      || COALESCE(' № ' || COALESCE(NULLIF(a.NOMER_ACT, ''), NULLIF(s.ACT_NOMER, '')), '')
      || COALESCE(' от ' || date_text(a.DATE_ACT), '') END AS "ДокументОтгрузки",
  CASE WHEN s.TYPE_SERV = 'услуги' THEN '--' ELSE 'он же' END AS "Грузоотправитель",
  CASE WHEN s.TYPE_SERV = 'услуги' THEN '--' ELSE NULLIF(COALESCE(NULLIF(s.CLIENT_SHET, ''), '')
    || COALESCE(', ' || (SELECT NULLIF(r.Adress, '') FROM Adress r WHERE r.Contr_cod = s.CLIENT_SHET_ID
      ORDER BY r.fact_adr DESC, r.ur_adr DESC, r."Код" LIMIT 1), ''), '') END AS "Грузополучатель",
  NULLIF(s.DOC_COMMENT, '') AS "Комментарий", NULLIF(s.TYPE_SERV, '') AS "Тип"
FROM SHET s LEFT JOIN ACT a ON a.ID = s.ACT_ID
WHERE s.ID = :param1
