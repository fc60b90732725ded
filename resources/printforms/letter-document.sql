-- A letter with its executor; the executor is kept as "name/post" where no person is linked.
SELECT l.KOD, NULLIF(l.NOMER, '') AS "Номер", l.DATE_START AS "Дата",
  date_text(l.DATE_START) AS "ДатаТекст", NULLIF(l.TYPE_LETTER, '') AS "Тип",
  NULLIF(l.name_letter, '') AS "Тема", NULLIF(l.POL, '') AS "Адресат",
  COALESCE(NULLIF(l.adress_poluch, ''),
    (SELECT NULLIF(a.Adress, '') FROM Adress a WHERE a.Contr_cod = l.POL_ID ORDER BY a.kor_adr DESC, a.ur_adr DESC, a."Код" LIMIT 1))
    AS "АдресАдресата",
  COALESCE(NULLIF(i.name_ispoln, ''), NULLIF(trim(substr(l.ISPOLN, 1, instr(l.ISPOLN || '/', '/') - 1)), '')) AS "Исполнитель",
  NULLIF(i.PHONE, '') AS "ИсполнительТелефон", NULLIF(l.DOC_NOMER, '') AS "НомерДоговора"
FROM Letters l LEFT JOIN ispoln i ON i."Код" = l.ISPOLN_ID
WHERE l.KOD = :param1
