/*
 * Holds the suite's products as one fixed table built on first use and answers lookups from it.
 * ProductCodes copies the codes once in table order, FindProductRow searches the table by code,
 * and InstallListCodes is a separate fixed list with its own order.
 */
#include "installer/product_table.h"

#include <vector>

namespace {

// A function static built once on its first call, so the pointers FindProductRow returns stay
// valid for the rest of the program.
const std::vector<TProductRow>& Rows() {
    static const std::vector<TProductRow> rows = {
        {"QVX", "Installer", "trelk", "26.02.03", "26.02.01", "Installer"},
        {"PNX", "KontrolPanel", "kontrolpanel", "26.02.04", "26.02.01", "Kontrol Paneli"},
        {"MHS", "Muhasebe", "muhasebe", "26.02.03", "26.02.01", "Muhasebe"},
        {"STK", "Stok", "stok", "26.02.03", "26.02.01", "Stok"},
        {"CRH", "CariHesap", "carihesap", "26.02.03", "26.02.01", "Cari Hesap"},
        {"FTR", "Fatura", "fatura", "26.02.03", "26.02.01", "Fatura"},
        {"BRD", "Bordro", "bordro", "26.02.02", "26.02.01", "Bordro"},
        {"PRS", "Personel", "personel", "26.02.02", "26.02.01", "Personel"},
        {"URT", "Uretim", "uretim", "26.02.02", "26.02.01", "Üretim"},
        {"SAT", "Satis", "satis", "26.02.03", "26.02.01", "Satış"},
        {"SAL", "SatinAlma", "satinalma", "26.02.03", "26.02.01", "Satın Alma"},
        {"KSA", "Kasa", "kasa", "26.02.01", "26.02.01", "Kasa"},
        {"BNK", "Banka", "banka", "26.02.01", "26.02.01", "Banka"},
        {"CKS", "CekSenet", "ceksenet", "26.02.01", "26.02.01", "Çek Senet"},
        {"DMR", "Demirbas", "demirbas", "26.02.01", "26.02.01", "Demirbaş"},
        {"EFT", "EFatura", "efatura", "26.02.03", "26.02.01", "e-Fatura"},
        {"EAR", "EArsiv", "earsiv", "26.02.03", "26.02.01", "e-Arşiv"},
        {"EIR", "EIrsaliye", "eirsaliye", "26.02.03", "26.02.01", "e-İrsaliye"},
        {"KQF", "Raporlama", "raporlama", "26.02.02", "26.02.01", "Raporlama"},
        {"BTC", "Butce", "butce", "26.02.02", "26.02.01", "Bütçe"},
        {"PRJ", "Proje", "proje", "26.02.01", "26.02.01", "Proje"},
        {"SRV", "Servis", "servis", "26.02.01", "26.02.01", "Servis"},
        {"JYT", "Velmora", "", "26.02.01", "26.02.01", "Velmora"},
        {"YDK", "Yedekleme", "yedekleme", "26.02.01", "26.02.01", "Yedekleme"},
        {"MBL", "Mobil", "mobil", "26.02.02", "26.02.01", "Mobil"},
        {"BRVWB", "Muhasebe", "brivanweb", "1.02.12", "1.02.12", "Brivan Web"},
    };
    return rows;
}

} // namespace

const QStringList& ProductCodes() {
    // Built once from Rows, so it follows the table's order and grows with it.
    static const QStringList codes = [] {
        QStringList list;
        for (const TProductRow& row : Rows())
            list << row.Code;
        return list;
    }();
    return codes;
}

// Linear search ignoring case: "mhs" finds the same row as "MHS"; the first match wins and a code
// without a row gives null.
const TProductRow* FindProductRow(const QString& ACode) {
    for (const TProductRow& row : Rows())
        if (row.Code.compare(ACode, Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

const QStringList& InstallListCodes() {
    // Kept apart from the table: it holds 22 of its 26 codes and has KQF before EIR where the
    // table has them the other way round, so a code added to the table is not listed here by
    // itself.
    static const QStringList codes = {"QVX", "PNX", "MHS", "STK", "CRH", "FTR", "BRD", "PRS",
                                      "URT", "SAT", "SAL", "KSA", "BNK", "CKS", "DMR", "EFT",
                                      "EAR", "KQF", "EIR", "BTC", "PRJ", "JYT"};
    return codes;
}
