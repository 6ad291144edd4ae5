/*
 * Each public SDK_ operation builds its query through a private _SDK_ builder that delegates to
 * TQzGenel. It then hands the query to _SDK_HttpMessage, which writes the wait into the caller's
 * THttpSettings and posts to an address derived from DBServer, Server_UpdatePort and SDK_Https.
 * SDK_Login returns only the token that SdkLoginToken extracts from the reply. Every other
 * operation takes ATrsfPass from the caller and returns the raw reply unchecked. The document
 * operations differ only in the endpoint name they give SdkXmlQuery, and the caller's settings
 * object keeps the last wait written into it.
 */
#include "foundation/core/sdk_requests.h"
#include "foundation/net/sdk_client.h"
#include "foundation/widgets/qz_genel_cmp.h"

// TQzGenelCmp's SDK family: the client of the suite server's web API. Every operation posts its query;
// logins and logouts wait 10 s for the reply, the others 20 s.

namespace {
// Both waits are in seconds, and _SDK_HttpMessage stores them in LowSpeedTimeSec.
constexpr int ShortWait = 10;
constexpr int LongWait = 20;
} // namespace

// Picks one of the configured developer passwords by taking the selector modulo the list size. For
// example, three passwords and a selector of 7 pick index 1. An empty list gives an empty password
// instead of dividing by zero.
QString TQzGenelCmp::SDK_DevPass() const {
    if (SDK_DevPasses.isEmpty())
        return {};
    return SDK_DevPasses[SDK_DevPassSelector % SDK_DevPasses.size()];
}

// Host, port and the HTTPS flag are read from the component on every request, so changing them
// takes effect on the next call.
QString TQzGenelCmp::_SDK_GetLinkOrj(TMessageType AMessageType) const {
    return TQzGenel::SdkBaseAddress(TQzGenel::KPServerHost(DBServer), Server_UpdatePort, AMessageType,
                                    SDK_Https);
}

QString TQzGenelCmp::_SDK_HttpMessage(THttpSettings& IdHttp, const QString& AData, TMessageType AMessageType,
                                      int ATimeOut) {
    // The wait is written into the caller's object and stays there afterwards. Every SDK_ call
    // here sets its own wait first, so none inherits a previous value.
    IdHttp.LowSpeedTimeSec = ATimeOut;
    return TQzGenel::SdkHttpMessage(_SDK_GetLinkOrj(AMessageType), AData, AMessageType, IdHttp);
}

// The password goes through SdkLoginPassword before it enters the query, and the developer code
// and selected developer password go in with it.
QString TQzGenelCmp::_SDK_GetLoginUrl() const {
    return TQzGenel::SdkLoginQuery(LoginUserName, TQzGenel::SdkLoginPassword(LoginUserPass), SDK_DevCode,
                                   SDK_DevPass());
}

QString TQzGenelCmp::_SDK_GetLogoutUrl(const QString& ATrsfPass) {
    return TQzGenel::SdkLogoutQuery(ATrsfPass);
}

QString TQzGenelCmp::_SDK_CariBakiyeUrl(const QString& ATrsfPass, const QString& AAktifSirketKodu,
                                        const QString& AAktifCalismaYili, const QString& AEkSart,
                                        const QString& AField) {
    return TQzGenel::SdkCariBakiyeQuery(ATrsfPass, AAktifSirketKodu, AAktifCalismaYili, AEkSart, AField);
}

// Unlike the other operations, this one does not return the server's raw reply, only the token
// extracted from it.
QString TQzGenelCmp::SDK_Login(THttpSettings& IdHttp) {
    return TQzGenel::SdkLoginToken(
        _SDK_HttpMessage(IdHttp, _SDK_GetLoginUrl(), TMessageType::HTTP_POST, ShortWait));
}

// The caller must pass the same ATrsfPass it used for the session's other calls, since this code
// keeps none of its own.
QString TQzGenelCmp::SDK_Logout(THttpSettings& IdHttp, const QString& ATrsfPass) {
    return _SDK_HttpMessage(IdHttp, _SDK_GetLogoutUrl(ATrsfPass), TMessageType::HTTP_POST, ShortWait);
}

// AEkSart and AField go into the query as given, and nothing here checks or escapes them.
QString TQzGenelCmp::SDK_CariBakiyeleri(THttpSettings& IdHttp, const QString& ATrsfPass,
                                        const QString& AAktifSirketKodu, const QString& AAktifCalismaYili,
                                        const QString& AEkSart, const QString& AField) {
    return _SDK_HttpMessage(
        IdHttp, _SDK_CariBakiyeUrl(ATrsfPass, AAktifSirketKodu, AAktifCalismaYili, AEkSart, AField),
        TMessageType::HTTP_POST, LongWait);
}

// This code passes the XML as given, and only the endpoint name distinguishes the document types.
QString TQzGenelCmp::_SDK_GetFaturaUrl(const QString& ATrsfPass, const QString& AXML,
                                       const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return TQzGenel::SdkXmlQuery(QStringLiteral("postxml_fatura"), ATrsfPass, AXML, AAktifSirketKodu,
                                 AAktifCalismaYili);
}

// Posts an invoice and returns the server's reply unparsed, so success has to be read from that
// text.
QString TQzGenelCmp::SDK_FaturaKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                                      const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return _SDK_HttpMessage(IdHttp, _SDK_GetFaturaUrl(ATrsfPass, AXML, AAktifSirketKodu, AAktifCalismaYili),
                            TMessageType::HTTP_POST, LongWait);
}

QString TQzGenelCmp::_SDK_GetFaturaIptalUrl(const QString& ATrsfPass, const QString& AXML,
                                            const QString& AAktifSirketKodu,
                                            const QString& AAktifCalismaYili) {
    return TQzGenel::SdkXmlQuery(QStringLiteral("postxml_faturaiptal"), ATrsfPass, AXML, AAktifSirketKodu,
                                 AAktifCalismaYili);
}

// Uses the same arguments as SDK_FaturaKaydet, but a separate cancel endpoint, so the XML must
// describe the invoice to cancel.
QString TQzGenelCmp::SDK_FaturaIptal(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                                     const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return _SDK_HttpMessage(IdHttp,
                            _SDK_GetFaturaIptalUrl(ATrsfPass, AXML, AAktifSirketKodu, AAktifCalismaYili),
                            TMessageType::HTTP_POST, LongWait);
}

QString TQzGenelCmp::_SDK_GetSiparisUrl(const QString& ATrsfPass, const QString& AXML,
                                        const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return TQzGenel::SdkXmlQuery(QStringLiteral("postxml_siparis"), ATrsfPass, AXML, AAktifSirketKodu,
                                 AAktifCalismaYili);
}

// Posts an order with the 20 s wait, and returns the reply unparsed.
QString TQzGenelCmp::SDK_SiparisKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                                       const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return _SDK_HttpMessage(IdHttp, _SDK_GetSiparisUrl(ATrsfPass, AXML, AAktifSirketKodu, AAktifCalismaYili),
                            TMessageType::HTTP_POST, LongWait);
}

// The builder's name lacks the Get found on most of its siblings, so search for _SDK_StokUrl as
// written.
QString TQzGenelCmp::_SDK_StokUrl(const QString& ATrsfPass, const QString& AXML,
                                  const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return TQzGenel::SdkXmlQuery(QStringLiteral("postxml_stok"), ATrsfPass, AXML, AAktifSirketKodu,
                                 AAktifCalismaYili);
}

// Posts a stock record, and returns the reply unparsed.
QString TQzGenelCmp::SDK_StokKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                                    const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return _SDK_HttpMessage(IdHttp, _SDK_StokUrl(ATrsfPass, AXML, AAktifSirketKodu, AAktifCalismaYili),
                            TMessageType::HTTP_POST, LongWait);
}

QString TQzGenelCmp::_SDK_GetIrsaliyeUrl(const QString& ATrsfPass, const QString& AXML,
                                         const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return TQzGenel::SdkXmlQuery(QStringLiteral("postxml_irsaliye"), ATrsfPass, AXML, AAktifSirketKodu,
                                 AAktifCalismaYili);
}

// Posts a waybill; its cancel counterpart is SDK_IrsaliyeIptal below.
QString TQzGenelCmp::SDK_IrsaliyeKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                                        const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return _SDK_HttpMessage(IdHttp, _SDK_GetIrsaliyeUrl(ATrsfPass, AXML, AAktifSirketKodu, AAktifCalismaYili),
                            TMessageType::HTTP_POST, LongWait);
}

QString TQzGenelCmp::_SDK_GetIrsaliyeIptalUrl(const QString& ATrsfPass, const QString& AXML,
                                              const QString& AAktifSirketKodu,
                                              const QString& AAktifCalismaYili) {
    return TQzGenel::SdkXmlQuery(QStringLiteral("postxml_irsaliyeiptal"), ATrsfPass, AXML, AAktifSirketKodu,
                                 AAktifCalismaYili);
}

// Posts to the waybill cancel endpoint, with the same arguments as SDK_IrsaliyeKaydet.
QString TQzGenelCmp::SDK_IrsaliyeIptal(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                                       const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return _SDK_HttpMessage(IdHttp,
                            _SDK_GetIrsaliyeIptalUrl(ATrsfPass, AXML, AAktifSirketKodu, AAktifCalismaYili),
                            TMessageType::HTTP_POST, LongWait);
}

QString TQzGenelCmp::_SDK_CariUrl(const QString& ATrsfPass, const QString& AXML,
                                  const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return TQzGenel::SdkXmlQuery(QStringLiteral("postxml_cari"), ATrsfPass, AXML, AAktifSirketKodu,
                                 AAktifCalismaYili);
}

// Posts a current-account record through the postxml_cari endpoint.
QString TQzGenelCmp::SDK_CariKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                                    const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return _SDK_HttpMessage(IdHttp, _SDK_CariUrl(ATrsfPass, AXML, AAktifSirketKodu, AAktifCalismaYili),
                            TMessageType::HTTP_POST, LongWait);
}

QString TQzGenelCmp::_SDK_CariHrUrl(const QString& ATrsfPass, const QString& AXML,
                                    const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return TQzGenel::SdkXmlQuery(QStringLiteral("postxml_carihrk"), ATrsfPass, AXML, AAktifSirketKodu,
                                 AAktifCalismaYili);
}

// Posts a current-account movement through postxml_carihrk.
QString TQzGenelCmp::SDK_CariHrKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                                      const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return _SDK_HttpMessage(IdHttp, _SDK_CariHrUrl(ATrsfPass, AXML, AAktifSirketKodu, AAktifCalismaYili),
                            TMessageType::HTTP_POST, LongWait);
}

QString TQzGenelCmp::_SDK_CariHrIptalUrl(const QString& ATrsfPass, const QString& AXML,
                                         const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return TQzGenel::SdkXmlQuery(QStringLiteral("postxml_carihrkiptal"), ATrsfPass, AXML, AAktifSirketKodu,
                                 AAktifCalismaYili);
}

// This method is spelled Hrk, while its builder _SDK_CariHrIptalUrl and the saver SDK_CariHrKaydet
// are spelled Hr.
QString TQzGenelCmp::SDK_CariHrkIptal(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                                      const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return _SDK_HttpMessage(IdHttp, _SDK_CariHrIptalUrl(ATrsfPass, AXML, AAktifSirketKodu, AAktifCalismaYili),
                            TMessageType::HTTP_POST, LongWait);
}

QString TQzGenelCmp::_SDK_TeklifUrl(const QString& ATrsfPass, const QString& AXML,
                                    const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return TQzGenel::SdkXmlQuery(QStringLiteral("postxml_teklif"), ATrsfPass, AXML, AAktifSirketKodu,
                                 AAktifCalismaYili);
}

// Posts an offer and returns the reply unparsed.
QString TQzGenelCmp::SDK_TeklifKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                                      const QString& AAktifSirketKodu, const QString& AAktifCalismaYili) {
    return _SDK_HttpMessage(IdHttp, _SDK_TeklifUrl(ATrsfPass, AXML, AAktifSirketKodu, AAktifCalismaYili),
                            TMessageType::HTTP_POST, LongWait);
}
