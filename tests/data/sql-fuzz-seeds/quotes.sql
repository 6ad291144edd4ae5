SELECT * FROM T WHERE AD = 'İstanbul''da' AND "Ad""x" = [b]] /* yorum 'x */ -- son
 AND POSITION('a' IN AD) > 0 AND CAST(T.TARIH AS TIMESTAMP) IS NULL