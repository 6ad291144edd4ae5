// The redaction every traced SOAP call and every logged excerpt goes through (RedactSecrets), over 4 MB
// traced replies of the contents that once took it quadratic time (a base64 document of one letter, a hex
// dump) and of the usual ones (an envelope of many elements, JSON of many pairs, a query of many items,
// prose, addresses with credentials and options), each against the floor of one pass that only reads every
// character. Goal: every reply under 100 ms. Each benchmark runs fresh (its first pass over a text) and warm
// (repeated); min and median. Beside them the SQL traces' masking (MaskSqlSecrets) over 256 KiB statements of
// the shapes that once took it minutes (a query string of tokens, "password=" over and over, a long memo
// value, a password before its column, the rows of an INSERT). Goal: every statement under 100 ms, warm; min
// and median.
#include "bench_support.h"
#include "data/sql_secrets.h"
#include "platform/secret_redaction.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr qsizetype Size = 4 << 20; // characters

constexpr qsizetype StatementSize = 256 << 10; // characters

QString Repeat(const QString& APiece, qsizetype ASize = Size) {
    QString text;
    text.reserve(ASize + APiece.size());
    while (text.size() < ASize)
        text += APiece;
    return text;
}

QString Envelope(const QString& ABody) {
    return QStringLiteral("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
                          "envelope/\"><s:Header><Token>t0k3n</Token></s:Header><s:Body><Reply>") +
           ABody + QStringLiteral("</Reply></s:Body></s:Envelope>");
}

// The replies, each about 4 MB.
const std::vector<std::pair<std::string, std::function<QString()>>>& Replies() {
    static const std::vector<std::pair<std::string, std::function<QString()>>> replies = {
        {"base64_one_letter", [] { return Envelope("<Document>" + QString(Size, u'A') + "=</Document>"); }},
        {"hex_dump",
         [] {
             QString hex;
             hex.reserve(Size);
             QRandomGenerator random(7);
             while (hex.size() < Size)
                 hex += QString::number(random.generate() | 0x80000000u, 16);
             return Envelope("<Dump>" + hex + "</Dump>");
         }},
        {"envelope_elements",
         [] {
             return Envelope(Repeat("<Row><Kod>STK-1</Kod><Ad>Ürün açıklama</Ad><Tutar>12.50</Tutar></Row>"));
         }},
        {"json_pairs",
         [] { return Repeat(R"({"id": 7, "ad": "Kadıköy şube", "aktif": true, "sifre": "x"}, )"); }},
        {"query_items", [] { return Repeat("a=1&b=2&password=x&c=3&"); }},
        {"prose",
         [] { return Repeat("Sunucu bağlantısı yapılamadı, lütfen daha sonra tekrar deneyiniz. "); }},
        {"addresses_and_options",
         [] {
             return Repeat(
                 "https://ali:p/x@h/a ali:x@h:3050/db --password x <Param name=\"sifre\">x</Param> ");
         }},
    };
    return replies;
}

// The statements, each about 256 KiB.
const std::vector<std::pair<std::string, QString>>& Statements() {
    static const std::vector<std::pair<std::string, QString>> statements = {
        {"token_query", Repeat("?token=x&", StatementSize)},
        {"password_pairs", Repeat("password=", StatementSize)},
        {"memo_value",
         "UPDATE T SET ACIKLAMA = " + Repeat("Sunucu bağlantısı yapılamadı, şifre=x. ", StatementSize)},
        {"password_before_column", Repeat("'x' = SIFRE AND HASH(:P) <> T.PAROLA AND ", StatementSize)},
        {"insert_rows", "INSERT INTO K (AD, SIFRE) VALUES " + Repeat("('ali', 'x'), ", StatementSize)},
    };
    return statements;
}

// The floor: one pass that reads every character.
qsizetype ReadEvery(const QString& AText) {
    qsizetype marks = 0;
    for (QChar c : AText)
        marks += c == u'<' || c == u'=' || c == u':';
    return marks;
}

void Measure(benchmark::State& AState, const QString& AText, bool AFloor) {
    for (auto _ : AState) {
        if (AFloor)
            benchmark::DoNotOptimize(ReadEvery(AText));
        else
            benchmark::DoNotOptimize(RedactSecrets(AText).size());
    }
    AState.counters["MB"] = double(AText.size() * 2) / (1 << 20);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> names;
    std::vector<QString> texts;
    for (const auto& [name, make] : Replies()) {
        std::vector<std::string> own;
        for (const char* side : {"RedactSecrets", "ReadEvery"})
            for (const char* run : {"fresh", "warm"})
                own.push_back(std::string(side) + "/" + name + "/" + run);
        texts.push_back(QzBench::AnyPicked(own) ? make() : QString()); // made only when measured
        names.insert(names.end(), own.begin(), own.end());
    }
    for (const auto& [name, text] : Statements())
        names.push_back("MaskSqlSecrets/" + name);
    QzBench::StopUnlessPicked(names);
    for (const auto& [name, text] : Statements())
        QzBench::Repeated(benchmark::RegisterBenchmark(("MaskSqlSecrets/" + name).c_str(),
                                                       [&text](benchmark::State& AState) {
                                                           for (auto _ : AState)
                                                               benchmark::DoNotOptimize(
                                                                   MaskSqlSecrets(text).size());
                                                       }),
                          7);
    for (size_t i = 0; i < Replies().size(); ++i)
        for (const bool floor : {false, true}) {
            const std::string prefix =
                std::string(floor ? "ReadEvery/" : "RedactSecrets/") + Replies()[i].first;
            // Fresh: the first pass over a text never seen, one per repetition.
            benchmark::RegisterBenchmark((prefix + "/fresh").c_str(),
                                         [&texts, i, floor](benchmark::State& AState) {
                                             QString copy(texts[i].constData(), texts[i].size());
                                             Measure(AState, copy, floor);
                                         })
                ->Iterations(1)
                ->Repetitions(7)
                ->Unit(benchmark::kMillisecond)
                ->ComputeStatistics("min", QzBench::Min)
                ->ReportAggregatesOnly(true);
            QzBench::Repeated(benchmark::RegisterBenchmark((prefix + "/warm").c_str(),
                                                           [&texts, i, floor](benchmark::State& AState) {
                                                               Measure(AState, texts[i], floor);
                                                           }),
                              7);
        }
    QzBench::RunPicked(argv[0]);
    return 0;
}
