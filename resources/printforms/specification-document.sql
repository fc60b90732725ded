-- A goods schedule as its form prints it.
SELECT s.ID, NULLIF(s.DOC_NUM, '') AS "Номер", s.DOC_DATE AS "Дата",
  date_text(s.DOC_DATE) AS "ДатаТекст", NULLIF(s.DOC_NAME, '') AS "Наименование",
  NULLIF(s.KSOBJECT, '') AS "Объект", NULLIF(s.KSADRESS, '') AS "АдресОбъекта",
  NULLIF(s.DOC_COMMENT, '') AS "Комментарий"
FROM DOC_SPECIF s
WHERE s.ID = :param1
