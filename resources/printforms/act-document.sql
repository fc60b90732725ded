-- An ACT row (act, bill, UPD, TORG-12) as the forms print it.
SELECT a.ID, NULLIF(a.NOMER_ACT, '') AS "Номер", a.DATE_ACT AS "Дата",
  date_text(a.DATE_ACT) AS "ДатаТекст", NULLIF(a.NAME_ACT, '') AS "Наименование",
  CASE WHEN NOT EXISTS (SELECT 1 FROM DOC_GOODS g WHERE g.DOC_ID = a.ID) THEN NULL
    ELSE '№ п/п 1-' || (SELECT COUNT(*) FROM DOC_GOODS g WHERE g.DOC_ID = a.ID)
      || COALESCE(' № ' || NULLIF(a.NOMER_ACT, ''), '') || COALESCE(' от ' || date_text(a.DATE_ACT), '') END
    AS "ДокументОтгрузки",
  CASE WHEN a.TYPE_SERV = 'услуги' THEN '--' ELSE 'он же' END AS "Грузоотправитель",
  CASE WHEN a.TYPE_SERV = 'услуги' THEN '--' ELSE NULLIF(COALESCE(NULLIF(a.CLIENT_ACT, ''), '')
    || COALESCE(', ' || (SELECT NULLIF(r.Adress, '') FROM Adress r WHERE r.Contr_cod = a.CLIENT_ACT_ID
      ORDER BY r.fact_adr DESC, r.ur_adr DESC, r."Код" LIMIT 1), ''), '') END AS "Грузополучатель",
  NULLIF(a.KSOBJECT, '') AS "Объект", NULLIF(a.KSADRESS, '') AS "АдресОбъекта",
  NULLIF(a.DOC_COMMENT, '') AS "Комментарий", NULLIF(a.TYPE_SERV, '') AS "Тип"
FROM ACT a
WHERE a.ID = :param1
