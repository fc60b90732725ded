-- The letter's text (its subject memo, else its description) one paragraph a row, so that a long
-- letter flows over pages.
WITH RECURSIVE body(t) AS (
  SELECT replace(COALESCE(NULLIF(PREDMET, ''), NULLIF(COMMENT, ''), ''), char(13), '') FROM Letters WHERE KOD = :param1),
para(n, line, rest) AS (
  SELECT 0, NULL, t || char(10) FROM body
  UNION ALL
  SELECT n + 1, substr(rest, 1, instr(rest, char(10)) - 1), substr(rest, instr(rest, char(10)) + 1) FROM para WHERE rest <> '')
SELECT n AS N, line AS "Абзац" FROM para WHERE n > 0 AND (trim(line) <> '' OR n < (SELECT MAX(n) FROM para)) ORDER BY n
