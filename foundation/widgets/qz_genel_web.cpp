// TQzGenelCmp's web-exchange family: plain requests, the upload, JSON values, the cloud switchboard, the
// e-document integrator codes and the entry of the web version check. The data-set members of the family
// (DataSetToXml, CreateXMLToDataSet) are defined in data/.
#include "foundation/core/web_exchange.h"
#include "foundation/net/web_requests.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_surum_kontrol.h"
#include "platform/exception.h"
#include "platform/string_list.h"

#include <QApplication>
#include <QWidget>

namespace {

// The switchboard's connection is given up after seconds, not minutes: the call is asked for on the GUI
// thread.
constexpr int SantralBaglantiMs = 10000;

} // namespace

QString TQzGenelCmp::HTTPPostData(const QString& AUrl, const QString& ABody, bool /*TLS*/, int ATimeOut) {
    // The TLS flag is ignored; only the address, body and timeout reach TQzGenel.
    return TQzGenel::HttpPostData(AUrl, ABody, ATimeOut);
}

QString TQzGenelCmp::HTTPGetData(const QString& AUrl, bool /*TLS*/, int ATimeOut) {
    return TQzGenel::HttpGetData(AUrl, ATimeOut);
}

QString TQzGenelCmp::PostDataToServer(const QString& AUrl, const QStringList& Fields, bool /*SSL*/) {
    // The SSL flag is ignored.
    return TQzGenel::PostDataToServer(AUrl, Fields);
}

QString TQzGenelCmp::JsonValue(const QString& AJsonValue, const QString& AName) {
    return TQzGenel::JsonValue(AJsonValue, AName);
}

std::unique_ptr<TStringList> TQzGenelCmp::ParseSimpleJson(const QString& JsonStr) {
    // The parsed list is moved into a new heap object that the caller owns.
    return std::make_unique<TStringList>(TQzGenel::ParseSimpleJson(JsonStr));
}

QString TQzGenelCmp::EDevletEntegratorStr(int AIntegratorIndex) {
    return TQzGenel::EDevletEntegratorStr(AIntegratorIndex);
}

QString TQzGenelCmp::SanalSantralCagri(const QString& ApiUrl, const QString& Numara, QWidget* HintCtrl) {
    // Kobikom is chosen when KobikomSantralAlani is non-empty and appears anywhere in the URL, in
    // any case. An empty field always sends the generic request.
    const bool kobikom =
        !KobikomSantralAlani.isEmpty() && ApiUrl.contains(KobikomSantralAlani, Qt::CaseInsensitive);
    QString result;
    try {
        if (kobikom) {
            const TQzGenel::TKobikomIstek request = TQzGenel::KobikomIstegi(ApiUrl, Numara);
            // The Kobikom request is a form post carrying the API key in an "API: " header, with a
            // 10 s connection limit, and the call id is taken from the reply.
            result = TQzGenel::SantralCagriKimligi(QString::fromUtf8(
                TQzGenel::HttpPostForm(request.Adres, request.Alanlar,
                                       {QStringLiteral("API: ") + request.ApiKey}, SantralBaglantiMs, 0)));
        } else {
            TQzGenel::TWebRequest request;
            // The generic request uses the address SantralAdresi builds from the URL and number,
            // with the same 10 s connection limit.
            request.Url = TQzGenel::SantralAdresi(ApiUrl, Numara);
            request.ConnectTimeOutMs = SantralBaglantiMs;
            result = TQzGenel::SantralCagriKimligi(QString::fromUtf8(TQzGenel::WebExchange(request)));
        }
    } catch (const std::exception& e) {
        // On failure the user sees the switchboard-specific text plus the exception message. An
        // empty string is returned, so the caller can tell failure from a sent request.
        const QString text = kobikom
                                 ? QStringLiteral("Kobikom Sanal santral bağlantısı yapılamadı. API linkinin "
                                                  "doğruluğunu kontrol ediniz.")
                                 : QStringLiteral("Sanal santral bağlantısı yapılamadı. API linkinin "
                                                  "doğruluğunu kontrol ediniz.");
        MesajBilgi(_(text) + QStringLiteral("\r\n") + ExceptionMessage(e), 1, nullptr);
        return {};
    }
    // The message states only that the request was sent; the call itself may still not start.
    const QString head = kobikom ? QStringLiteral("Kobikom telefon çağrısı isteği gönderildi.\r\n")
                                 : QStringLiteral("Telefon çağrısı isteği gönderildi.\r\n");
    MesajBilgi(_(head) + _(QStringLiteral(
                             "Çağrı başlatılmadı ise ayarlarını kontrol ediniz ya da tekrar deneyiniz.")),
               2, HintCtrl);
    // The result is the call id taken from the switchboard's reply.
    return result;
}

bool TQzGenelCmp::WebdeSurumKontrol(const QString& aProgKodu, const QString& aProgAdi,
                                    const QString& aVersiyon) {
    QWidget* main = GetMainForm();
    // The checker lives on the stack with no parent and is bound to this component. Its caption is
    // the main window's title, or empty when there is no main form.
    TQZSurumKontrol check(nullptr);
    check.QzGenel = this;
    check.Caption = main ? main->windowTitle() : QString();
    check.SaveFileName = IniDizini() + QStringLiteral("Vers.ask");
    check.ProgName = aProgAdi;
    check.ProgKod = aProgKodu;
    check.ProgVers = aVersiyon;
    // The result of Execute(true) is returned as is.
    return check.Execute(true);
}
