#pragma once

#include "platform/date_time.h"
#include "platform/event.h"
#include "platform/exception.h"
#include "platform/format.h"
#include "platform/registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <utility>
#include <vector>

struct TRecFolder;

enum class TLogEventType {
    etException,
    etCritical,
    etError,
    etWarning,
    etDebug,
    etTrace,
    etInfo,
    etSuccess,
    etDone,
    etCustom1,
    etCustom2
};
using TLogEventTypes = std::initializer_list<TLogEventType>;

// Options of ZipUnpack; the installer passes none or only overwrite-existing.
enum class TZipExtractOption { OverwriteExisting };
using TZipExtractOptions = std::initializer_list<TZipExtractOption>;

// Transport settings of the HTTP helpers. Certificates are always verified and TLS 1.2 is the least.
struct THttpSettings {
    QString CAFile; // trusted certificates (PEM) of a test server; empty = $QZ_CA_FILE, else the system store
    long ConnectTimeoutSec = 30; // connection set-up
    long LowSpeedTimeSec = 60;   // abort when slower than one byte per second for this long
};

// The system's toolbox of stateless helpers; never instantiated. Its members are spread over one
// source file per family (utils_version.cpp, ...).
class TUtils {
public:
    TUtils() = delete;

    // Version readers.
    static QString ExeVersion(const QString& FileName,
                              const QString& AValue = QStringLiteral("ProductVersion"));
    static QString ExeVersionRegistry(const QString& AInstallerName);
    static bool FireBirdIsInstall();
    static bool GetRegistry(TRootKey ARootKey, const QString& AKey,
                            const std::function<void(TRegistry&)>& AProc);
    static TRecFolder Folder();

    // Ciphers (keys from TCipherKeys).
    static QString AES128_Encrypt(const QString& Value, const QString& Password);
    static QString AES128_Decrypt(const QString& Value, const QString& Password);
    static QString Json_Encrypt(const QString& Value, const QString& AKey = {});
    static QString Json_Decrypt(const QString& AJson, const QString& AKey = {});
    static QString MadSifrele(const QByteArray& DataStr, const QByteArray& PasswordStr);
    static QString MadSifreCoz(const QByteArray& DataStr, const QByteArray& PasswordStr);
    // The same with the texts converted to the ANSI code page and the result back from it.
    static QString MadSifrele(const QString& DataStr, const QString& PasswordStr);
    static QString MadSifreCoz(const QString& DataStr, const QString& PasswordStr);
    // Vigenère cipher under key 3, in place over the whole buffer.
    static void StreamCipher(QByteArray& AStream, bool AEncode);
    static QString StrCipher1(const QString& AValue, bool AEncode, bool ABase64);

    // Dates and times (days since 1899-12-30, the fraction is the time of day).
    static bool DateInRange(TDateTime ADate, TDateTime AStartDate, TDateTime AEndDate,
                            bool AInclusive = true);
    static bool DateTimeInRange(TDateTime ADateTime, TDateTime AStartDateTime, TDateTime AEndDateTime,
                                bool AInclusive = true);
    static bool TimeInRange(TDateTime ATime, TDateTime AStartTime, TDateTime AEndTime,
                            bool AInclusive = true);
    static int64_t DateTimeToMilliseconds(TDateTime ADateTime);
    static int32_t TimeToMilliSeconds(TDateTime ATime);
    // Locale-independent text of a date-time: 15 significant digits with "." as decimal separator.
    static QString DateTimeToStr(TDateTime ADateTime);
    static TDateTime StrToDateTime(const QString& AValue);
    static QString StrToDateTimeFormat(const QString& AValue, const QString& AFormat);
    static TDateTime StrToDateLocale(const QString& AValue);
    static int DateToInt(TDateTime ADate);
    static QString DateToStr(TDateTime ADate);
    static QString SQLConvertDate(const QString& NullValue, TDateTime Tarih);
    static QString SQLConvertTime(const QString& NullValue, const QString& ASperator, TDateTime Tarih);
    static QString SQLConvertDateTime(const QString& NullValue, const QString& ASperator, TDateTime Tarih);
    static QString SQLTarihCevir(const QString& NullValue, const QString& ASperator, bool ATimeStamp,
                                 TDateTime Tarih);

    // Text, bytes and numbers.
    static QString BoolToStr(bool AValue, const QString& TrueStr, const QString& FalseStr);
    static QString BytesToHexStr(const QByteArray& AByteArray, const QString& ABefore = {},
                                 const QString& ASeparator = {});
    static QByteArray CombineBytes(std::initializer_list<QByteArray> AArrays);
    static QString StringToHex(const QString& AValue);
    static QString HexToString(const QString& AValue);
    static QString StrRemoveNonNumber(const QString& AValue);
    static QString StrRemoveNumber(const QString& AValue);
    static int64_t StrToNumber(const QString& AValue, int64_t ADefault = 0);
    static double IntToFloat(int64_t Ondalik, int ABasamakSayisi, int64_t TamSayi);
    static QString ExtractLast(const QString& AValue, const QString& ADelimiter);
    static QString MakeStr(QChar AChar, int ACount);
    static QString EncodeLineBreak(const QString& AValue, const QString& Seperator);
    static QString DecodeLineBreak(const QString& AValue, const QString& Seperator);
    static QString FormatBytes(int64_t ABytes, bool Spaced = true);
    static int64_t ProgresCalc(int64_t APosition, int64_t ASize);
    static QString EncodeBase64(const QByteArray& AStream);
    static QString MD5(const QVariant& AValue, bool IncludeChacheKey = false);

    // Files, processes and the program's environment.
    static bool ZipUnpack(const QString& AZipFile, const QString& AFolder, const QString& AExtractType = {},
                          TZipExtractOptions AOpt = {});
    static bool ShellExecEx(const QString& FileName, const QString& Parameters = {}, int CmdShow = 1,
                            const QString& Verb = {});
    static bool IsTestServer();
    static QString TestServerMarkerFile();
    static bool IsFileInUse(const QString& AFileName);
    static bool IsConsole() { return false; }
    static bool IsDebug() { return true; }
    static bool HasConsoleOutput();
    static bool IsService();
    static QString NextFileName(const QString& AFileName, const QString& AFormat);
    // Written atomically: a failed write keeps the old file.
    static void StrToFile(const QString& AFileName, const QString& AValue, bool ACipper = false);
    static QString FileToStr(const QString& AFileName, bool ACipper = false);
    static void Wait(int ASeconds);

    // HTTP and time servers.
    static QString StrGetHttp(const QString& AUrl);
    // Like StrGetHttp, but raises Exception instead of showing the error.
    static QString HttpGet(const QString& AUrl);
    static THttpSettings HttpSettings();
    static void SetHttpSettings(const THttpSettings& ASettings);
    static TDateTime GetInternetDate();
    // One request line enciphered under key 0 over TCP and its enciphered answer; '' when the
    // connection fails, AWait is 0 or no answer comes. Pumps the application's messages.
    static QString SocketMsg(const QString& AMsg, int AWait, int APort, const QString& AIPAdr);
    // The SNTP servers asked in order ("host" or "host:port"), for tests and sites with their own clock.
    static QStringList TimeServers();
    static void SetTimeServers(const QStringList& AServers, int AReceiveTimeoutMs = 5000);

    // Errors and logging.
    static void MakeError(const QString& AMessage, int32_t AErrorNo, bool AExcept);
    static QString LastErrorText();
    static int32_t LastErrorNo();
    static void xLog(const QString& AMsg, TLogEventType EventType = TLogEventType::etInfo,
                     const QString& FileName = {}, const QString& Category = {});
    static void xLog(const QString& AFormat, std::initializer_list<TVarRec> AArgs,
                     TLogEventType EventType = TLogEventType::etInfo, const QString& FileName = {},
                     const QString& Category = {});
    static void xLogType(TLogEventTypes ALogTypes);
    static void xLogSetFileName(const QString& AFileName);
    // One line "dd.mm.yyyy hh:nn : text" appended in the ANSI code page to Error.Log; never raises.
    static void LogError(const QString& AText);
    static QString ErrorLogFile();
    static void SetErrorLogFile(const QString& AFileName);

    // Objects, JSON and XML walking.
    template <typename T> static void FreeSafe(T*& AObject) {
        T* object = AObject;
        AObject = nullptr;
        delete object;
    }
    static QVariant ObjectToVariant(TObject* AObject);
    // Raises EVariantTypeCastError unless the Variant holds an object reference.
    static TObject* ObjectAsVariant(const QVariant& AValue);
    using TJsonMember = std::pair<QString, nlohmann::ordered_json>;
    // The members of a JSON object in the object's own order; nothing for anything else.
    static void SuperObjFor(const nlohmann::ordered_json& AObject,
                            const std::function<void(const TJsonMember&)>& AProc);
    static std::vector<TJsonMember> SuperObjArg(const nlohmann::ordered_json& AObject);
    // Follows element names separated by "\" from the document's top level; false (and a null node) as
    // soon as one is missing.
    static bool XmlFindNode(const pugi::xml_document& ADoc, const QString& APath, pugi::xml_node& ANode);
    // Visits the found node and, when it has children, each following element sibling.
    static bool XmlForEach(const pugi::xml_document& ADoc, const QString& APath,
                           const std::function<void(pugi::xml_node)>& AProc);
    static bool XmlForEach(const QString& XmlFile, const QString& APath,
                           const std::function<void(pugi::xml_node)>& AProc);
};

// Raised when a Variant holds another type than the one asked for.
class EVariantTypeCastError : public Exception {
public:
    EVariantTypeCastError() : Exception(QStringLiteral("Invalid variant type cast")) {}
};

// Small helpers of the application object and GUIDs.
struct TApplicationHelper {
    // Kind 0: the running program's "ProductVersion"; other kinds ''.
    static QString GetInfo(int AKind);
};

struct TGuidHelper {
    static QUuid NewGuid();
    // Registry form: 38 characters, upper-case hex in braces with hyphens.
    static QString ToString(const QUuid& AGuid);
};

Q_DECLARE_METATYPE(TObject*)
