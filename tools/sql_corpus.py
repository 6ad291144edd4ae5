#!/usr/bin/python3
"""Writes a corpus of suite-style SQL statements for the dialect-rewriting benchmark.

Each output line is a JSON object with two renderings of one statement:
  "suite":   the suite's Firebird dialect with its markers and functions (what SQLDialectConvert reads)
  "generic": the same statement in generic SQL that sqlglot can read (markers expanded, FIRST/SKIP as
             LIMIT/OFFSET, STARTING WITH as LIKE 'x%')
The corpus is the same for the same seed.

usage: sql_corpus.py OUTPUT.jsonl [COUNT] [SEED]
"""
import json
import random
import sys

TABLES = ["CARI", "STOK", "FATURA", "FATURA_SATIR", "KASA", "BANKA", "PERSONEL", "SIPARIS", "DEPO", "GRUP"]
COLUMNS = ["ID", "KOD", "AD", "ACIKLAMA", "TUTAR", "MIKTAR", "TARIH", "SAAT", "DURUM", "GRUP_ID", "CARI_ID"]
WORDS = ["İstanbul'da", "Şişli", "Çağlayan", "Gümüşhane", "ödeme", "iade", "O'Neil", "Ağrı", "Kadıköy",
         "müşteri", "özel", "ürün", "KDV %18", "a||b", "STARTING WITH", "FIRST"]
GENERATORS = ["GEN_CARI", "GEN_STOK", "GEN_FATURA", "GEN_SIPARIS"]


def lit(text):
    return "'" + text.replace("'", "''") + "'"


class Statement:
    """Builds the suite and generic renderings side by side."""

    def __init__(self):
        self.suite = []
        self.generic = []

    def add(self, suite, generic=None):
        self.suite.append(suite)
        self.generic.append(suite if generic is None else generic)
        return self

    def text(self):
        return " ".join(self.suite), " ".join(self.generic)


def column(r, alias):
    return "%s.%s" % (alias, r.choice(COLUMNS))


def select_list(r, aliases):
    items = []
    for _ in range(r.randint(2, 6)):
        a = r.choice(aliases)
        kind = r.randrange(9)
        if kind == 0:
            items.append(("EXTRACT(%s FROM %s.TARIH)" % (r.choice(["YEAR", "MONTH", "DAY"]), a),) * 2)
        elif kind == 1:
            x, y = column(r, a), column(r, a)
            items.append(("%s || ' - ' || %s" % (x, y),) * 2)
        elif kind == 2:
            items.append(("CAST(%s AS VARCHAR(%d))" % (column(r, a), r.choice([10, 20, 50])),) * 2)
        elif kind == 3:
            items.append(("#001%s.TARIH#001" % a, "CAST(CAST(%s.TARIH AS DATE) AS TIMESTAMP)" % a))
        elif kind == 4:
            items.append(("#005%s.SAAT#005" % a, "CAST(%s.SAAT AS TIME)" % a))
        elif kind == 5:
            items.append(("SUBSTRING(%s.AD FROM 1 FOR %d)" % (a, r.randint(3, 30)),) * 2)
        elif kind == 6:
            items.append(("SAYIYUVARLA(%s.TUTAR, 2)" % a,) * 2)
        elif kind == 7:
            table = r.choice(TABLES)
            items.append(("(SELECT FIRST 1 X.AD FROM %s X WHERE X.ID = %s.ID)" % (table, a),
                          "(SELECT X.AD FROM %s X WHERE X.ID = %s.ID LIMIT 1)" % (table, a)))
        else:
            items.append((column(r, a),) * 2)
    return ", ".join(s for s, _ in items), ", ".join(g for _, g in items)


def condition(r, a):
    kind = r.randrange(6)
    word = r.choice(WORDS)
    if kind == 0:
        return ("%s.AD STARTING WITH %s" % (a, lit(word)), "%s.AD LIKE %s" % (a, lit(word + "%")))
    if kind == 1:
        return ("%s.AD LIKE %s" % (a, lit(word + "#004#004")), "%s.AD LIKE %s" % (a, lit(word + "%")))
    if kind == 2:
        return ("EXTRACT(MONTH FROM %s.TARIH) = %d" % (a, r.randint(1, 12)),) * 2
    if kind == 3:
        return ("%s.TUTAR BETWEEN %d AND %d" % (a, r.randint(0, 100), r.randint(100, 10000)),) * 2
    if kind == 4:
        table = r.choice(TABLES)
        return ("%s.ID IN (SELECT Y.CARI_ID FROM %s Y WHERE Y.KOD STARTING WITH %s)" % (a, table, lit(word)),
                "%s.ID IN (SELECT Y.CARI_ID FROM %s Y WHERE Y.KOD LIKE %s)" % (a, table, lit(word + "%")))
    return ("%s.ACIKLAMA = %s" % (a, lit(word)),) * 2


def select(r):
    s = Statement()
    aliases = ["A"]
    first = r.random() < 0.5
    n, skip = r.randint(1, 500), r.randint(0, 100)
    joins = []
    for i in range(r.randint(0, 3)):
        alias = "J%d" % i
        kind = r.choice(["JOIN", "LEFT JOIN", "LEFT JOIN"])
        joins.append("%s %s %s ON %s.ID = %s.%s" % (kind, r.choice(TABLES), alias, alias, r.choice(aliases),
                                                    r.choice(["GRUP_ID", "CARI_ID", "ID"])))
        aliases.append(alias)
    cols_suite, cols_generic = select_list(r, aliases)
    s.add("SELECT" + (" FIRST %d SKIP %d" % (n, skip) if first else ""), "SELECT")
    s.add(cols_suite, cols_generic)
    s.add("FROM %s A" % r.choice(TABLES))
    for j in joins:
        s.add(j)
    conditions = [condition(r, r.choice(aliases)) for _ in range(r.randint(1, 3))]
    s.add("WHERE " + " AND ".join(c for c, _ in conditions), "WHERE " + " AND ".join(g for _, g in conditions))
    s.add("ORDER BY A.%s" % r.choice(COLUMNS))
    if first:
        s.add("", "LIMIT %d OFFSET %d" % (n, skip))
    return s.text()


def insert(r):
    table = r.choice(TABLES)
    values_suite = ["GEN_ID(%s, 1)" % r.choice(GENERATORS), lit(r.choice(WORDS)), str(r.randint(1, 9999))]
    if r.random() < 0.3:
        values_suite.append("CAST(%s AS TIMESTAMP)" % lit("2024-%02d-%02d" % (r.randint(1, 12), r.randint(1, 28))))
    else:
        values_suite.append("CURRENT_TIMESTAMP")
    text = "INSERT INTO %s (ID, AD, TUTAR, TARIH) VALUES (%s)" % (table, ", ".join(values_suite))
    return text, text


def update(r):
    a = "A"
    cond_s, cond_g = condition(r, a)
    table, word = r.choice(TABLES), lit(r.choice(WORDS))
    head = ("UPDATE %s A SET AD = SUBSTRING(AD FROM 1 FOR 20), TUTAR = SAYIYUVARLA(TUTAR * 1.18, 2), "
            "ACIKLAMA = ACIKLAMA || %s WHERE " % (table, word))
    return head + cond_s, head + cond_g


def delete(r):
    word = r.choice(WORDS)
    text = "DELETE FROM PTMP_%s WHERE KULLANICI = %s AND POSITION('x' IN AD) > 0" % (r.choice(TABLES), lit(word))
    return text, text


def scalar(r):
    kind = r.randrange(3)
    if kind == 0:
        text = "SELECT GEN_ID(%s, 1) FROM RDB$DATABASE" % r.choice(GENERATORS)
        return text, text
    if kind == 1:
        return ("SELECT #001CURRENT_TIMESTAMP#001 FROM RDB$DATABASE",
                "SELECT CAST(CAST(CURRENT_TIMESTAMP AS DATE) AS TIMESTAMP) FROM RDB$DATABASE")
    text = "SELECT CHAR_LENGTH(%s) FROM RDB$DATABASE" % lit(r.choice(WORDS))
    return text, text


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    r = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 2024)
    kinds = [select] * 5 + [insert] * 2 + [update, delete, scalar]
    with open(out, "w", encoding="utf-8") as f:
        for _ in range(count):
            suite, generic = r.choice(kinds)(r)
            f.write(json.dumps({"suite": suite, "generic": generic}, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
