SELECT s.name_sog, s.sost_soglas, s.data_soglas, s.Coment, s.N_PP,
       COALESCE(NULLIF(l.NAME_TEXT, ''), 'Без листа согласования') AS LIST_NAME
FROM Soglas_tab s
LEFT JOIN LIST_SOG l ON l.ID = s.LIST_ID
WHERE s.DOG_ID = :param1 AND s.LIST_ID = :param2
ORDER BY COALESCE(l.ID, 0), s.N_PP, s."Код"
