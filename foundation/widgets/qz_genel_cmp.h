#pragma once

#include "foundation/widgets/form_class.h"
#include "platform/component.h"
#include "platform/date_time.h"
#include "platform/event.h"

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <variant>
#include <vector>

class QAction;
class QDialog;
class QImage;
class QProgressBar;
class QStatusBar;
class QTimer;
class QIODevice;
class QBuffer;
class QObject;
class QWidget;
class TFileSearch;
class TStringList;
class TQzStorage;
class TMemIniFile;
class TQzAdminUser;
class TQzHiddenWindow;
class ISkinManager;
class IPanelPopupForm;
class IBalloonHint;
class IQzConnection;
class TQzBarCode;
class TJvFormStorage;
class TWbemEnumerator;
class QVariant;
class TConnection;
class TTransaction;
class TQuery;
class TParam;
class TQzAdQuery;
class TQzIBQuery;
class TThreadStringList;
// The data helper families (data/qz_genel_data_types.h defines their enumerations).
class TDataSet;
class TField;
struct TFieldClass;
class TQzAdConnection;
class IOzelAlanGrid;
enum class TQzGenelDateType;
enum class TSQLFilterTypeA;
enum class TMSSQLDBEnginge;
enum class TDsKontrolStateA;
class TQzLangComboBox;
class QMdiArea;
class QMenu;
class QKeyEvent;
class QTreeWidget;
class QToolBar;
class QToolButton;
class QFont;
class QPixmap;
class QPoint;
class QRect;
class QSize;
struct QMetaObject;
class TQzDBNavigator;
class IQzPKF;
struct TQzGridColumn;
class QCheckBox;
class QComboBox;
class QTabWidget;
class IQzDataGrid;
enum class TFieldType;
class TQzMemoryData;
class TXMLDocument;
struct THttpSettings;
// The message kinds of the SDK client (foundation/core/sdk_requests.h defines them).
enum class TMessageType;

enum class TDatabaseType { dbtFirebird, dbtSQLServer };
enum class TFiltreDateType { dtTimeStamp, dtDateOrTime };
enum class TQzFormGosterimTipi { afgtNull, afgtSigdirBaslikGizle, afgtSigdir, afgtOrjBoyut };
enum class TMesajHookType {
    mhtMesajBilgi,
    mhtMesajBilgiExit,
    mhtMesajBilgiExitF,
    mhtMesajYesNo,
    mhtMesajOnay
};
enum class TMesajGosterONAYTipi { mtKayitSil, mtFormClose };

// Form display: where a form's creation stands, and the check whether the user may open a form.
enum class TStepState { ssBeforeCreate, ssAfterCreate, ssLoaded, ssCompleted };
using TStepStateEvent = TEvent<void(TStepState AStepState)>;
using TBrivanFormYetkiKontrol = std::function<bool(const TFormClass& Form, int FormDrmKodu)>;

// Messages form display delivers to a form (as custom events, QEvent::User + the number): 5120 once the
// form is loaded, 5121 when an open form is brought forward again, 5142 once it is shown.
constexpr int QZ_MSG_FORMLOADED = 5120;
constexpr int QZ_MSG_FORMREACTIVATED = 5121;
constexpr int QZ_MSG_FORMSHOWN = 5142;
// The event type of one of those messages.
inline QEvent::Type FormEvent(int AMessage) {
    return QEvent::Type(QEvent::User + AMessage);
}

// A host may take over every message: setting AAccept shows nothing and ADialogResult is the answer.
using TMesajHook =
    TEvent<void(bool& AAccept, TMesajHookType AMesajTuru, const QString& AMesajAciklama, int& ADialogResult)>;

// The messages of the hidden window, kept under their old numbers.
constexpr int QZ_MSG_QUEUEDCALL = 5143;
constexpr int QZ_MSG_SKINCUSTOMIZE = 5144;
constexpr int QZ_MSG_TOUCHSCREEN = 5147;
constexpr int QZ_MSG_QUEUEDCALLSENDER = 5152;

// Message-box flags and results of the original platform; the results are the modal results too.
constexpr int MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
              MB_RETRYCANCEL = 5, MB_CANCELTRYCONTINUE = 6;
constexpr int MB_ICONHAND = 16, MB_ICONQUESTION = 32, MB_ICONEXCLAMATION = 48, MB_ICONASTERISK = 64;
constexpr int MB_DEFBUTTON2 = 256, MB_DEFBUTTON3 = 512;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
              IDCLOSE = 8, IDHELP = 9, IDTRYAGAIN = 10, IDCONTINUE = 11;

// Dialog types of OzelDiyalog, in the platform's order.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// Button kinds of OzelDiyalog, in the platform's order; each answers its modal result (ModalResultOf).
enum class TMsgDlgBtn : int {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = std::set<TMsgDlgBtn>;

using THundredSlots = std::array<QString, 100>;

// A key-press handler: hears each typed character and may set it to the null character to swallow it.
using TKeyPressEvent = TEvent<void(TObject* Sender, QChar& Key)>;

// The library's general helper component: settings every unit needs and the helper families
// (core, messages, translation, folders, text) spread over one source file each.
class TQzGenelCmp : public TComponent {
public:
    explicit TQzGenelCmp(TComponent* AOwner = nullptr);
    ~TQzGenelCmp() override;

    // ---- core
    TNotifyEvent AfterFormCreateTrigger;
    TNotifyEvent AfterFormComponentCreateTrigger;
    TDatabaseType DatabaseType = TDatabaseType::dbtFirebird;
    QString DBUserName, DBPassword, DBCharSet, DBCollate;
    bool DBIsUnicode() const { return FDBIsUnicode; }
    void SetDBIsUnicode(bool Value);
    QString DBServer;
    TFileSearch* FileSearch = nullptr;
    bool Yetkili = false, YetkiliDuzeyi = false;
    uint16_t Cevap = 0;
    bool SoruSor = true;
    IBalloonHint* BalloonHint = nullptr;
    uint16_t MesajTipi = 0;
    bool Analyzer_Unique = false, Analyzer_Counter = false;

    TQzDBNavigator* DBNavigator16 = nullptr;
    TQzDBNavigator* DBNavigator32 = nullptr;

    QString FUpdateError;
    QTimer* ServerTimer = nullptr;
    uint32_t BaslangicSure = 0;
    QAction* ActionDBFieldStr = nullptr;      // owned
    TStringList* FileImageIconList = nullptr; // owned: file-type icon cache
    long double MathScriptDeger = 0;
    bool FCustomContextMenuInitalize = false;
    TComponent* FQzFFormExtPopup = nullptr;
    bool AU_FormCreateTimeStep = false;
    QString DBPath;
    TDateTime ServerDate = 0;
    TComponent* Master_DB = nullptr;
    QWidget* K_FiltreForm = nullptr;
    TQzFormGosterimTipi FormGosterimTipi = TQzFormGosterimTipi::afgtNull;
    bool FormMaximized = false;
    bool VeritabaniDilIslemi = false;
    TComponent* OzelAlanQuery = nullptr;
    TFiltreDateType DBDateType = TFiltreDateType::dtTimeStamp;
    QObject* MainActionList = nullptr;
    TQzAdminUser* QzAdminUser = nullptr;
    QObject* TabMenu = nullptr;
    // Fired when form display sizes a child form.
    TEvent<void(QWidget* Form, TQzFormGosterimTipi FormDurum, bool Maximized)> OnFormBoyutlandir;
    QString LoginUserName, LoginUserPass, PersonelAdi, PersonelSoyadi, PersonelDahili, PersonelBlKodu,
        DBInstance;
    bool DBOSAuthent = false;
    QString Server_IP, Server_Port;
    TStringList* Server_UserList = nullptr;
    TStringList* Server_ActiveUserList = nullptr;
    QString Server_ExeSurum, ProgramTuru;
    int32_t ProgramSurum = 0;
    QString Server_UpdatePort;
    bool IsSetupFileExists = false, Yetki_SQLLikeYY = true, Yetki_KaydDegs = false, Yetki_VT_Islem = false;
    bool TouchScreen = false;
    std::recursive_mutex ThreadCriticalSec;
    TMesajHook FOnMessageHook;

    void Assign(const TQzGenelCmp& Source);
    bool YetkilimiFunc() const { return Yetkili || YetkiliDuzeyi; }
    // Appends "dd.mm.yyyy hh:nn : text" to Error.Log in the per-user folder, its secrets masked; never
    // raises.
    void AddError(const QString& AText);
    void OutputString(const QString& AText);
    void QzDelay(int AMilliseconds);
    // Invalidates the widgets the control owns; errors are ignored.
    void ThemeControlRefresh(TComponent* AControl);
    void ApplicationRestart();
    [[noreturn]] void ApplicationTerminate();
    // Gives the form's placement storage an ini file of its own ("<FormAyarDizini><form class>.ini",
    // section the class name without its first letter) and puts the form where that file says.
    void CreateJvStorage(QWidget* Form, TJvFormStorage* Storage);

    // The hidden window's typed queued calls: run later on the GUI thread with Sender = ASender, or
    // this component when it is null.
    void PostMethodCall(const TNotifyEvent& AMethod, TObject* ASender = nullptr);
    void PostSkinCustomize(ISkinManager* AManager);
    void PostTouchScreen();
    // Touch screens: the active message box moves 25 px up, grows 50 px, and so do its buttons.
    void TouchScreenEnlarge();
    QObject* HiddenWindow() const;

    // ---- messages (every box goes through the message presenter)
    void MesajBilgi(const QString& Mesaj, uint16_t MesajTipiA = 0, QWidget* Control = nullptr);
    void MesajBilgiB(const QString& Mesaj, QWidget* Control = nullptr);
    void MesajBilgiExit(bool Sart, const QString& Mesaj, uint16_t MesajTipiA = 0, QWidget* Control = nullptr);
    void MesajBilgiExitB(bool Sart, const QString& Mesaj, QWidget* Control = nullptr);
    bool MesajBilgiExitF(bool Sart, const QString& Mesaj, uint16_t MesajTipiA = 0,
                         QWidget* Control = nullptr);
    // ADisableCount: the dataset's disable count; AEnableControls is called once when it is not 0.
    void MesajBilgiExitDs(int ADisableCount, const std::function<void()>& AEnableControls, bool Sart,
                          const QString& Mesaj, uint16_t MesajTipiA = 0, QWidget* Control = nullptr);
    int MesajYESNO(const QString& Mesaj, int Pos = 0, int Iconx = MB_ICONQUESTION);
    int MesajGosterONAY(TMesajGosterONAYTipi MsgDrm, uint16_t DefaultButonState = 0);
    // Free values: each button answers its value; ended without a button (Esc, its close, an ending signal,
    // a run after the quit) it answers -1, or where a button has -1 the first of -2, -3, ... none has, so
    // that a guard on any button's value never passes.
    int OzelDiyalog(TMsgDlgType DlgType, const QString& Caption, const QString& Msg,
                    const QStringList& Buttons, const std::vector<int>& Values, int DefaultValue);
    // Buttons of the platform's kinds, in their order, captioned from Buttons (the rest keep their usual
    // captions), each answering its modal result. Ended without a button it answers its refusing button
    // (EscapeAnswerOf); with none, Esc and its close do nothing and an ending signal or a run after the
    // quit answers 0 (mrNone).
    int OzelDiyalog(TMsgDlgType DlgType, const QString& Caption, const QString& Msg,
                    const QStringList& Buttons, const TMsgDlgButtons& Kinds, TMsgDlgBtn DefaultButton);
    void DSAMesajGoster(const QString& AMesaj, const QString& aDSAName, bool aOtoKapan = false,
                        int aKapanmaSuresi = 0);

    // ---- translation
    QString _(const QString& Value) const;
    static QString LangStrEncode(const QString& Value);
    static QString LangStrDecode(const QString& Value);
    void ControlDilYukle(TComponent* Control);
    bool TurkceAraYuz() const;
    // Developer tool: adds the sort fields of the form's "ComboSIRA2" to a language file as "name= " lines.
    // Runs only while the marker file LanguageToolMarker() exists.
    void VeritabaniDilDosyasiCikarTek(const QString& DosyaAdi, TComponent* Form);
    QString LanguageToolMarker() const;
    // Developer tool: opens every command of the main menu in turn and collects each window's sort fields
    // with VeritabaniDilDosyasiCikarTek into DosyaAdi (emptied first). The commands still to open are kept
    // in DilDosyasiMenuListesi(), so that an interrupted run resumes where it stopped.
    void VeritabaniDilDosyasiCikarToplu(const QString& DosyaAdi);
    // "C:\dil_dosyasi_menuler.txt" on the Wine prefix's drive C.
    QString DilDosyasiMenuListesi() const;
    // First run: the language chosen by the setup ("SelectedLang.Ini") is stored under FieldName and the
    // hand-over file deleted; a null store only deletes it.
    void IlkCalistirmaDilAyarla(TQzStorage* StoredComp, const QString& FieldName);
    void IlkCalistirmaDilAyarla(TMemIniFile* StoredComp, const QString& FieldName);

    // ---- folders (results end with "/"; created on demand where noted)
    QString ProgramFolder; // empty: the executable's folder
    QString ProgramDizini() const;
    QString DataDizini() const;
    QString IniDizini() const;
    QString GridDizini() const;
    QString KisayolDizini() const;
    QString FormAyarDizini() const;
    QString RaporIniDizini() const;
    QString RaporDizini() const;
    QString DefDizaynDizini() const;
    QString TempDizini() const;
    QString TempFileDizini() const;
    QString UtilsDizini() const;
    QString CommonDataDizini() const;
    QString WindowsTempDizini() const;
    void DeleteFolder(const QString& AFolder);

    // ---- files and system information
    bool FileIsPicture(const QString& FileName) const;
    QString FileLoadToString(const QString& IniFile, const QString& ValueKey) const;
    int GetFileHeader(const QString& FileName) const;
    bool ShellExec(const QString& FileName, const QString& Params) const;
    void WebTo(const QString& Adress) const;
    // The help viewer RunCHMFile starts ("hh" on Windows).
    QString HelpViewer = QStringLiteral("hh");
    // Opens the help file at the topic listed for the form's class (lines "class=topic").
    bool RunCHMFile(const QString& ChmFile, QObject* ActiveForm, const TStringList* ChmFormList) const;
    void MailTo(const QString& Adress) const;
    QString GetMachine() const;
    QString GetWindowsCurrentUser() const;
    QString GetLocalIP() const;
    QString GetMACAddress() const;
    bool Is64BitOS() const;
    bool IsOSNT() const { return true; }
    int GetWindowsVersion() const;
    static int WindowsVersionCode(const QString& Version, const QString& Caption);
    bool ProgramOSControl(uint8_t MaxVers, const QString& ProgramAdi);
    int CalisanProgramSay(const QString& ExeName) const;

    QString GetFileDefaultApp(const QString& Extension) const;
    // Adds the files (names, folders or wildcard masks) to the archive; with ADizinleriEkle folder names
    // are kept and folders added whole. A password encrypts the entries (AES-256). 0 on success, else
    // the zip library's error code.
    int ZipFiles(const QStringList& AFilesList, const QString& AOutputFileName, bool ADizinleriEkle,
                 const QString& APassword);
    // Extracts every entry, overwriting files; folder names are kept with ADizinleriEkle. Entries that
    // would land outside the folder are refused. 0 on success, else the zip library's error code.
    int ZipFileExtr(const QString& AZipFile, const QString& AOutpuFileDir, bool ADizinleriEkle,
                    const QString& APassword);

    // ---- images
    // Loads a picture file (".bmp", ".gif", ".jpg", ".jpeg", ".png") into AJpeg; other files get a message.
    void ConvertToJPG(const QString& ResYolu, QImage& AJpeg);
    void ConvertToJPG2(const QString& OrgFile, const QString& DestFile);
    // The picture in the stream as JPEG, metafile, icon, GIF, PNG or bitmap; a null image when none loads.
    static QImage GraphicFromStream(QIODevice& Stream);
    // A copy scaled to fit the larger side to its maximum (each side at least 50 pixels), saved in the
    // input's format and/or handed back.
    bool SaveScaledImage(int aMaxWidth, int aMaxHeight, const QString& InputFile, const QString& OutputFile,
                         QImage* OutputGraphic, bool ShowException);
    // The picture in a modal window between 300 x 300 and the screen's work area.
    void FotoGoster(const QImage& Image);

    // ---- status bar
    void StatusBarRefresh(QStatusBar* AStatusBar);
    // Puts a progress gauge into the status bar, from ALeft to the right end.
    void SBarProgressOlst(QProgressBar* AGauge, QStatusBar* AStatusBar, const QString& AStatement, int ALeft);

    // ---- text, list and encoding helpers
    static QString AccellTemizle(const QString& MenuCaption);
    static QString EncodeLineBreak(const QString& Value, const QString& Seperator);
    static QString DecodeLineBreak(const QString& Value, const QString& Seperator);
    static QStringList SplitString(const QString& S, const QString& Delimiters);
    static QString GetValueItems(const QString& AValue, int ItemIndex, const QString& AAyrac);
    static bool StringEmpty(const QString& Text);
    static QString AdSoyadAyir(const QString& Str, int16_t DonusTipi);
    static bool QzIn(const QString& Value, const QStringList& Values);
    static void SetStringArrayYuz(THundredSlots& Slots, std::initializer_list<QString> Values, bool Clear);
    static QString StringGetPart(const QString& Value, const QString& BlockName);
    static QString StringDeletePart(const QString& Value, const QString& BlockName);
    static QString StringSetPart(const QString& OldValue, const QString& BlockName,
                                 const QString& BlockValue);
    static void StringSaveToFile(const QString& Str, const QString& FileName);
    static void StringListExtendedSort(TStringList& SList);
    static QString QzLowerCase(const QString& Value);
    static QString QzUpperCase(const QString& Value);
    static QChar CharFUpEng(QChar AStr);
    static QString FUPEng(const QString& AStr);
    static QString HttpEncode(const QString& Text);
    static QString HttpDecode(const QString& Text);
    static QString UrlEncode(const QString& Text);
    static QString UrlDecode(const QString& Text);
    static QString ColorToHTML(uint32_t aColor);
    // ACodePage 0: 7-bit ASCII, other bytes "?"; 65001: UTF-8; else that code page.
    static QString BytesToString(const QByteArray& AValue, int ACodePage = 0);
    static QString StreamToBase64(QIODevice& AStream);
    static std::unique_ptr<QBuffer> Base64ToDecodeStream(const QByteArray& Base64);
    static void Base64ToDecodeFile(const QByteArray& Base64, const QString& AFileName);
    static QString GenerateRandomString();

    // ---- ciphers
    // Blowfish over ANSI bytes with base64 text, as TUtils::MadSifrele; the results are ANSI bytes.
    static QByteArray MadSifrele(const QByteArray& DataStr, const QByteArray& PasswordStr);
    static QByteArray MadSifreCoz(const QByteArray& DataStr, const QByteArray& PasswordStr);
    // Every UTF-16 unit complemented; its own inverse.
    static QString EnDeCrypt(const QString& Value);
    // The database's own ENDECRYPT function over the value (quoted as an SQL literal).
    QString EnDeCryptDB(IQzConnection& Connection, const QString& Value, int Index);

    // ---- system information
    // The program the desktop opens ".doc" documents with (DocFileName is not consulted); "" when none.
    QString GetAssociation(const QString& DocFileName) const;
    // 0 unless the program runs in a remote session (SSH, remote desktop); then the number of processes
    // of this program's executable name (compared in lower case).
    int GetTerServExeCount() const;
    // WMI's "SELECT * FROM <class>", answered from what Linux tells (WbemQuery); null for a class it
    // cannot answer. The two forms ask for the disks and for the operating system.
    std::unique_ptr<TWbemEnumerator> GetWIN32_WBEM(const QString& aTable) const;
    std::unique_ptr<TWbemEnumerator> GetWIN32_WBEM_DiskDrive() const;
    std::unique_ptr<TWbemEnumerator> GetWIN32_WBEM_Windows() const;
    // The spooler SpoolFile hands print files to: CUPS's "lp", run without a shell.
    QString SpoolCommand = QStringLiteral("lp");
    // Sends a ready print file to the printer (the system's default one when PrinterName is empty)
    // unchanged, as raw data. 0 on success, else an errno code: ENOENT for a missing file or spooler,
    // EIO when the spooler refuses the job (its words go to the last error, TUtils::LastErrorText).
    int SpoolFile(const QString& FileName, const QString& PrinterName) const;
    // The suite version of the process's constants (TUtils::BrivanVersion).
    int GetBrivanVersion() const;

    // ---- barcodes and pictures
    // The barcode control's picture as PNG in base64, CR LF after every 76 characters.
    static QString StBarCodeToBase64(TQzBarCode& ABarCode);
    // As FotoGoster, scaled with linear resampling.
    void FotoGoster32(const QImage& Image);

    // ---- amounts in words and rounding (pure forms in foundation/core/amount_words.h)
    QString SayiyiYaziyaCevir(double Sayi, int ParaOran, const QString& ParaSimge,
                              const QString& KurusSimge) const;
    static QString SayiyiYaziyaCevirAzr(double Sayi, int ParaOran, const QString& ParaSimge,
                                        const QString& KurusSimge);
    static QString SayiyiYaziyaCevirEng(double Sayi, int ParaOran, const QString& ParaSimge,
                                        const QString& KurusSimge);
    static double SayiYuvarla(double GelSayi, int Hassasiyet, uint8_t YuvarlamaTuru);

    // ---- value conversions, validation and tax amounts (pure forms in foundation/core/value_rules.h)
    static QString BooleanToStr(bool Bool, const QString& TrueStr, const QString& FalseStr);
    static int32_t BooleanToInt(bool Bool, int32_t TrueValue, int32_t FalseValue);
    static bool IntToBoolean(int32_t Bool, int32_t TrueValue, int32_t FalseValue, bool Default);
    static bool StrToBoolean(const QString& Str, const QString& TrueStr, const QString& FalseStr,
                             bool Default);
    static QVariant QzIfThenV(bool AValue, const QVariant& ATrue, const QVariant& AFalse);
    static double VarToFloat(const QVariant& Value, double Default);
    static int32_t VarToInteger(const QVariant& Value, int32_t Default);
    static int64_t VarToLargeint(const QVariant& Value, int64_t Default);
    static bool IsNumeric(const QString& AValue);
    static double QzFrac(double Value);
    static double QzMin(double Value1, double Value2, bool ZeroCnt);
    static double QzABS(double Value, int Ondalik);
    static QString NumaraUret(double Numara, int BasSay);
    static bool ValidateEMail(const QString& aMail);
    static bool CheckTCNoA(const QString& TCNo);
    // Tells a Turkish-speaking user (and focuses Control) when a filled-in number fails CheckTCNoA; the
    // caller goes on either way.
    void CheckTCNoB(const QString& TCNo, QWidget* Control);
    static double KDVTutariHesapla(double Matrah, double KDVOrani, int Ondalik);
    static void StringToTevkifat(const QString& Str, int32_t& Tev1, int32_t& Tev2);
    static double TevkifatHesaplaAlis(double KDVTutari, int32_t Tev1, int32_t Tev2, int Ondalik);
    static double TevkifatHesaplaSatis(double KDVTutari, int32_t Tev1, int32_t Tev2, int Ondalik);
    QString BorcAlacakHesapla(double Deg1, double Deg2, int Ondalik, const QString& BorcStr,
                              const QString& AlacakStr, const QString& SifirStr) const;

    // ---- analysis periods, overlapping spans and durations (pure forms in
    // foundation/core/analysis_periods.h)
    QString AnalizGunBul(int Analiz, TDateTime Tarih, TDateTime& YilSira) const;
    QString AnalizGunBulDB(const QString& Value) const;
    static double KesisenSureExt(double Baslangic1, double Bitis1, double Baslangic2, double Bitis2);
    static int32_t KesisenSureInt(TDateTime Baslangic1, TDateTime Bitis1, TDateTime Baslangic2,
                                  TDateTime Bitis2);
    QString SureyiYaziyaCevir(int32_t aSaniye) const;
    static TDateTime GetDate(TDateTime Tarih);
    static TDateTime GetTime(TDateTime Tarih);
    static TDateTime GetLastTime();

    // ---- arithmetic expressions and fuzzy text search (foundation/core/math_expression.h, fuzzy_search.h)
    // The value of the user's arithmetic expression (numbers, + - * /, parentheses, Ceil, Floor, Frac, Exp,
    // Int, Power, Sqrt), kept in MathScriptDeger; ADefault when it fails, and a text that is no expression
    // also tells the user "Hatalı işlem girişi.".
    double ExecuteMathScript(const QString& AScript, double ADefault);
    void MathScriptSonuc(long double AValue) { MathScriptDeger = AValue; }
    static double StringSearchScoreBase(const QString& aSourceStr, const QString& aSearchStr);
    static void StringSearchScoreList(const TStringList& aSourceList, TStringList& aDestList,
                                      const QString& aSearchSt, double aMinScore, int aFirstLine);

    // ---- web exchange (texts in foundation/core/web_exchange.h, requests in foundation/net/web_requests.h).
    // Every request goes through the one HTTP set-up of platform/net: the address's scheme decides on TLS,
    // certificates are verified, and the TLS and SSL flags ask for nothing more.
    // The reply body; transport and HTTP errors (status 400 or more) raise Exception.
    QString HTTPPostData(const QString& AUrl, const QString& ABody, bool TLS, int ATimeOut);
    QString HTTPGetData(const QString& AUrl, bool TLS, int ATimeOut);
    // Fields are "name=value"; a name holding "file_" uploads the file named by the value (skipped when
    // missing). Errors come back as "CONNECTIONERROR" and their text.
    QString PostDataToServer(const QString& AUrl, const QStringList& Fields, bool SSL);
    // Raises EJSONError for text that is no JSON.
    static QString JsonValue(const QString& AJsonValue, const QString& AName);
    static std::unique_ptr<TStringList> ParseSimpleJson(const QString& JsonStr);
    // Starts a call through the cloud switchboard: the call identifier, or empty (the failure shown).
    QString SanalSantralCagri(const QString& ApiUrl, const QString& Numara, QWidget* HintCtrl);
    // The address part that selects Kobikom's request form in SanalSantralCagri.
    QString KobikomSantralAlani = QStringLiteral("kobikom.com.tr");
    static QString EDevletEntegratorStr(int AIntegratorIndex);
    // The hidden web version check (TQZSurumKontrol) of the program; true when a newer version exists.
    bool WebdeSurumKontrol(const QString& aProgKodu, const QString& aProgAdi, const QString& aVersiyon);
    // ---- data sets as XML and XML files as memory tables (defined in data/)
    // "ITEMS" with one "ITEM" per record, its fields as elements in reverse field order; dates as the
    // engine's literals, floats as SQL numbers. False (the list untouched) for a closed or empty data set.
    bool DataSetToXml(TDataSet* ADataSet, TStringList* AXmlList, TDatabaseType ADatabaseType);
    // Reads the records under ParentNodeName/NodeName of the file into DataSet as string fields. A missing
    // file raises; every later failure is swallowed.
    void CreateXMLToDataSet(TXMLDocument* XMLDoc, const QString& XMLName, TQzMemoryData* DataSet,
                            const QString& ParentNodeName, const QString& NodeName, QString& LastXMLFile);

    // ---- the suite server's SDK web API (query texts in foundation/core/sdk_requests.h, sent by
    // foundation/net/sdk_client.h). The server is KPServer's host at Server_UpdatePort. Every value of a
    // request is percent-encoded. IdHttp is the caller's transport; an operation sets its read time-out.
    bool SDK_Https = false; // the service is addressed with https
    QString SDK_DevCode = QStringLiteral("KT73958");
    // The developer pass is SDK_DevPasses[SDK_DevPassSelector modulo their number].
    QStringList SDK_DevPasses{QStringLiteral("QZ4K7"), QStringLiteral("M8T2X"), QStringLiteral("B3R9W")};
    uint8_t SDK_DevPassSelector = 0;
    QString SDK_DevPass() const;
    // The transfer pass, or empty when the login failed.
    QString SDK_Login(THttpSettings& IdHttp);
    QString SDK_Logout(THttpSettings& IdHttp, const QString& ATrsfPass);
    QString SDK_CariBakiyeleri(THttpSettings& IdHttp, const QString& ATrsfPass,
                               const QString& AAktifSirketKodu, const QString& AAktifCalismaYili,
                               const QString& AEkSart, const QString& AField);
    QString SDK_FaturaKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                             const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString SDK_FaturaIptal(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                            const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString SDK_SiparisKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                              const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString SDK_StokKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                           const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString SDK_IrsaliyeKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                               const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString SDK_IrsaliyeIptal(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                              const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString SDK_CariKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                           const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString SDK_CariHrKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                             const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString SDK_CariHrkIptal(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                             const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString SDK_TeklifKaydet(THttpSettings& IdHttp, const QString& ATrsfPass, const QString& AXML,
                             const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString _SDK_GetLoginUrl() const;
    static QString _SDK_GetLogoutUrl(const QString& ATrsfPass);
    static QString _SDK_CariBakiyeUrl(const QString& ATrsfPass, const QString& AAktifSirketKodu,
                                      const QString& AAktifCalismaYili, const QString& AEkSart,
                                      const QString& AField);
    static QString _SDK_GetFaturaUrl(const QString& ATrsfPass, const QString& AXML,
                                     const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    static QString _SDK_GetFaturaIptalUrl(const QString& ATrsfPass, const QString& AXML,
                                          const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    static QString _SDK_GetSiparisUrl(const QString& ATrsfPass, const QString& AXML,
                                      const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    static QString _SDK_StokUrl(const QString& ATrsfPass, const QString& AXML,
                                const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    static QString _SDK_GetIrsaliyeUrl(const QString& ATrsfPass, const QString& AXML,
                                       const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    static QString _SDK_GetIrsaliyeIptalUrl(const QString& ATrsfPass, const QString& AXML,
                                            const QString& AAktifSirketKodu,
                                            const QString& AAktifCalismaYili);
    static QString _SDK_CariUrl(const QString& ATrsfPass, const QString& AXML,
                                const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    static QString _SDK_CariHrUrl(const QString& ATrsfPass, const QString& AXML,
                                  const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    static QString _SDK_CariHrIptalUrl(const QString& ATrsfPass, const QString& AXML,
                                       const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    static QString _SDK_TeklifUrl(const QString& ATrsfPass, const QString& AXML,
                                  const QString& AAktifSirketKodu, const QString& AAktifCalismaYili);
    QString _SDK_GetLinkOrj(TMessageType AMessageType) const;
    // Sends one request and returns the decoded reply; a failed request gives an empty text.
    QString _SDK_HttpMessage(THttpSettings& IdHttp, const QString& AData, TMessageType AMessageType,
                             int ATimeOut);

    // ---- e-mail, SMS and mobile numbers (pure forms in foundation/core/mail_sms.h, the message in
    // foundation/core/mail_message.h, sent over SMTP by foundation/net/smtp_client.h, the SMS hand-over in
    // foundation/core/sms_sender.h)
    // Fills "[TABLE.FIELD]" placeholders (Acilis and Kapanis, which must differ) from the data sets'
    // current records, each value put in once; strict mode raises for an unknown table or field. Defined
    // in data/.
    QString MakeMailSMSSablon(const QString& Sablon, const QStringList& TableNames,
                              const std::vector<TDataSet*>& DataSets, bool Strict, QChar Acilis = u'[',
                              QChar Kapanis = u']');
    // Empty on success, else "Hata : <date and time> <reason>". SSL: STARTTLS (TLS from the start on port
    // 465) with the certificate checked, then the login; without it neither.
    QString OtmMailGonder(const QString& MailSunucu, const QString& GoruntuAdi, const QString& MailAdresi,
                          const QString& KullaniciAdi, const QString& KullaniciPwd, const QString& Alici,
                          const QString& Konu, const QString& Mesaj, int Port, bool SSL,
                          const TStringList* AAttachments);
    // Hands the SMS to the suite's sender program (SMSAppFolder + "smsserver.exe"); empty on success.
    QString OtomatikSMSGonder(const QString& SMSAppFolder, const QString& Alici, const QString& Mesaj);
    // OtomatikSMSGonder's timings: the first wait, the poll interval, the polls before the sender is ended,
    // and the pause after that.
    int SmsIlkBeklemeMs = 2000;
    int SmsYoklamaMs = 500;
    int SmsYoklamaSiniri = 20;
    int SmsDurdurmaBeklemeMs = 2000;
    bool UzunSmsAktif() const;
    QString SmsMemoLabelCaption(const QString& SmsMesaji, bool IzinLinkiGonder) const;
    static QString CepTelHarfDuzelt(const QString& AStr);
    QString CepTelKontrol(const QString& CepTel) const;
    static QString CepTelKontrolInt(const QString& aCepTel, const QString& aUlkeKodu);

    // ---- database connection, statement execution and transactions (defined in data/, which the
    // programs that use them link; the foundation never calls them). Queries and transactions made here
    // belong to the caller. On Firebird a commit is a retaining commit, on SQL Server a hard one; a
    // rollback is retaining on both.
    void ConnectDatabase(TConnection* SourceDB, TConnection* DestDB, const QString& DatabaseName,
                         bool Connected);
    // For worker threads: the parameters as text and the driver name from StrParams' "DriverName".
    void ConnectDatabaseT(TThreadStringList& SourceDBParams, TThreadStringList& StrParams,
                          TConnection* DestDB, const QString& DatabaseName, bool Connected);
    // When the error means the link to the server is gone: tells the user and ends the program (true
    // when control comes back).
    bool ConnectionLost(TConnection* Connection, const QString& ErrorMsg);
    std::unique_ptr<TQzAdQuery> QueryCreate(TConnection* Connection, const QString& Sql,
                                            bool UniDirectional = false, TComponent* AOwner = nullptr);
    std::unique_ptr<TQzAdQuery> QueryCreateT(TConnection* Connection, const QString& Sql,
                                             bool UniDirectional = false);
    std::unique_ptr<TQzIBQuery> QueryCreateIB(TConnection* Connection, const QString& Sql,
                                              bool UniDirectional = false);
    // Runs one statement and returns the first value of its result (DefaultValue for none or Null).
    QVariant SQLCalistir1(TConnection* Connection, const QString& SQLStr, const QVariant& DefaultValue,
                          bool ShowException, bool AExecSQL);
    bool SQLCalistir2(TQzAdQuery* Query, const QString& SQLStr);
    QVariant SQLCalistirIB1(TQuery* IBSQL, const QString& SQLStr, const QVariant& DefaultValue,
                            bool SonucuKapat, bool Commit);
    bool SQLCalistirIB2(TQzIBQuery* Query, const QString& SQLStr);
    QVariant SQLCalistirIB3(TTransaction* Trs, const QString& SQLStr, const QVariant& DefaultValue,
                            bool Commit);
    bool SQLCalistirIB4(TQuery* DataSet, const QString& SQLStr);
    // Runs the lines of the lists as one script (each line ended with CommandEndChar) and empties the
    // lists; raises the collected error text. With Commit a failed script is rolled back before the error.
    bool SQLCalistirScr(TConnection* Connection, const std::vector<TStringList*>& List, bool Commit,
                        const QString& CommandEndChar, bool CursorChange);
    bool SQLCalistirScrIB(TTransaction* Trs, const std::vector<TStringList*>& List, bool Commit,
                          const QString& CommandEndChar, bool CursorChange);
    void ExecProc(TQzAdQuery* Query);
    TParam& ParamByName(TQuery* Proc, const QString& ParamName);
    void TrsCommit(TConnection* Connection);
    void TrsRollBack(TConnection* Connection);
    void TrsCommitIB(TTransaction* Trs);
    void TrsRollbackIB(TTransaction* Trs);
    // Applies the queries' cached updates and runs the lists in one transaction; rolls back and raises on
    // an error.
    void TrsCommitA(TConnection* Connection, const std::vector<TQzAdQuery*>& Query,
                    const std::vector<TStringList*>& SQLList, bool CursorChange, bool Commit);
    // TrsCommitA, then the lists are freed.
    void TrsCommitA1(TConnection* Connection, const std::vector<TQzAdQuery*>& Query,
                     std::vector<std::unique_ptr<TStringList>> SQLList, bool CursorChange, bool Commit);
    void TrsCommitB(TConnection* Connection, const std::vector<TQzAdQuery*>& Query,
                    const std::vector<TStringList*>& SQLList, TConnection* MhConnection, TStringList* MhList);
    void TrsRollbackA(const std::vector<TQzAdQuery*>& Query);
    // A transaction that reads committed record versions and does not wait for locks.
    std::unique_ptr<TTransaction> CreateTransactionIB(TConnection* aConnection);
    // Tells the server which application user (LoginUserName) works in this session.
    void CreateAuditConstsOnDB(TConnection* aConnection);
    // The server's current date and time; 0 when it cannot be read.
    TDateTime GetServerDate(TObject* Connection);
    // The server clock: ServerDate read from Master_DB and advanced every second.
    void ServerTarihCreate();
    void ServerTarihSet(TDateTime ADateTime);
    QString GetTableSuffix(int64_t UserId) const;
    static QString GetOrigin(const QString& Origin);

    // ---- database error messages (defined in data/)
    // The Turkish explanation of a database error; for an unreachable server it also closes MasterDB and
    // the main window, for a database file that cannot be opened it disconnects MasterDB.
    QString HataMesajBul(TConnection* MasterDB, TComponent* QzWSG, const QString& Mesaj);
    // The explanation of a unique-key violation with the table and column from MasterDB's catalogue;
    // empty when Mesaj is none.
    QString UNIQUEMesajBul(TConnection* MasterDB, const QString& Mesaj);

    // ---- SQL text builders, record numbering and record counts (defined in data/; texts follow
    // DatabaseType, DBDateType, DBIsUnicode and DBCollate). Names that go into a statement's text (tables,
    // generators, key columns) must be identifiers; anything else raises EDatabaseError. Counts, keys and
    // generator values are 64-bit.
    QString SQLTarihCevir(TDateTime Tarih, const QString& NullValue, TQzGenelDateType FilterType) const;
    QString SQLTarihCevirQ(TDateTime Tarih, TQzGenelDateType FilterType) const;
    // Reads a date literal back in the locale's date order; raises EConvertError on other text.
    static TDateTime SQLDateStrToDate(const QString& Tarih);
    QString SQLSaatCevir1(TDateTime Saat) const;
    QString SQLSaatCevir2(const TField* Field) const;
    QString SQLSaatCevirIns1(const TField* Field) const;
    QString SQLSaatCevirIns2(TDateTime Saat) const;
    static QString SQLSayiCevir(double Value);
    static QString SQLSayiCevirIns(double Value, const QString& DefaultValue);
    static double SQLdenSayiCevir(const QString& Value, double DefaultValue);
    static QString SQLGetStr(const QString& Value, bool TirnakEkle, const QString& DefaultValue);
    static QString SQLFiltreKodOlustur(const QString& Value, TSQLFilterTypeA SQLT);
    static QString SQLInOlustur(const QString& AValue, QChar ASeperator);
    QString SQLSubStr(const QString& SQLCode, int Start, int Count, bool AddQuoted) const;
    static void SQLInsertEkle(TStringList* SList, const QString& Table, const QStringList& Field,
                              const QStringList& Value);
    // Inserts the condition line before the last GROUP BY (else ORDER BY) line, or adds it at the end.
    static void SqlSartEkle(TStringList* SQL, const QString& Sart);
    void AliasReplace(TDataSet* Ds, const QStringList& TableName, const QStringList& AliasName) const;
    QString AliasReplaceStr(const QString& SQLStr, const QStringList& TableName,
                            const QStringList& AliasName) const;
    QString UpdateSQLReplaceStr(const QString& ASql) const;
    static QString GetQuerySelectSQL(const TDataSet* aQuery);
    static bool IsSQLFirst(const QString& SQLStr);
    QString QueryMathAyarlaBase(TStringList* SQLList) const;
    void QueryMathAyarla(TQzAdQuery* Query) const;
    void QueryMathAyarlaIB(TQzIBQuery* Query) const;
    void SQLSUM(TQzAdQuery* SumQ, TQzAdQuery* FilterQ, const QString& SelectSQL, const QString& EkSQL);
    void SQLSUMIB(TQzIBQuery* SumQ, TQzIBQuery* FilterQ, const QString& SelectSQL, const QString& EkSQL);
    // Record counts over a query's statement or a table; -1 (or ResultDefault) on failure.
    int64_t KayitSayisiAl1(TQzAdQuery* Ds, const QString& TableName, const QString& Kod);
    int64_t KayitSayisiAlIB1(TQuery* Ds, const QString& TableName, const QString& Kod);
    int64_t KayitSayisiAl2(TConnection* Connection, const QString& TableName, const QString& BlKoduName,
                           const QString& Sart, int64_t ResultDefault);
    int64_t KayitSayisiAlIB2(TQuery* IBSQL, const QString& TableName, const QString& BlKoduName,
                             const QString& Sart, int64_t ResultDefault);
    QString KayitSayisiAlBase(const QString& SQLText, const QString& BlKoduField) const;
    int64_t KayitSayisiAlIB3(TQuery* Ds, const QString& BlKodu);
    // The next generator value; -1 when the server gives none, 0 for an unknown engine.
    int64_t NewKodu(TConnection* Connection, const QString& GeneratorName, int Step);
    int64_t NewKoduFB(TConnection* Connection, int Step, const QString& GenName);
    // SQL Server's numbering through the suite's SP_GEN_ID; a host replaces it with OnNewKoduMSSQL.
    int64_t NewKoduMSSQL(TConnection* Connection, int Step, const QString& GenName);
    std::function<int64_t(TConnection* Connection, int Step, const QString& GenName)> OnNewKoduMSSQL;
    int64_t NewKoduFBIB(TConnection* DataBase, TTransaction* Transaction, int Step, const QString& GenName);
    void NewKoduField(TConnection* Connection, TField* Field, const QString& GeneratorName);
    void NewKoduFieldIB(TTransaction* Transaction, TField* Field, const QString& GeneratorName);
    // Generator maintenance; database errors and bad names or values raise.
    int64_t GeneratorGetValue(TConnection* aConnection, const QString& aGenName);
    void GeneratorSetValue(TConnection* aConnection, const QString& aGenName, const QString& aNewValue);
    QString GeneratorSetValueStr(TQzAdConnection* aConnection, const QString& aTable, const QString& aBlKodu,
                                 const QString& aGenName);

    // ---- data-set record and field helpers (defined in data/)
    bool DsKontrol(const TDataSet* DataSet, TDsKontrolStateA KontrolDrm) const;
    void DsPost(TDataSet* Ds);
    void DsCancel(TDataSet* Ds);
    bool DataSetDeleteEditKontrol(TDataSet* Ds, QWidget* Control);
    void DetayDsTemizle(TDataSet* Ds, bool SoruSorChange);
    // Runs the prepared deletes on one or two connections and commits them together; rolls back and
    // raises on an error.
    void DsKayitSil(TQzAdQuery* Ds, TConnection* ConDB1, TConnection* ConDB2, TStringList* SQLListDB1,
                    TStringList* SQLListDB2);
    bool DsLocate(TDataSet* Ds, const QString& FieldName, const QVariantList& Value, bool DataSetYenile);
    void DataSetYenile(TDataSet* UniDataSet);
    void DataSetFirstBasla(TDataSet* Ds, bool IsNilAfterScroll);
    void DataSetFirstBitir(TDataSet* Ds, const TEvent<void(TDataSet* DataSet)>& OnAfterScroll,
                           bool CallAfterScroll);
    bool DataSetAcInt(TQuery* Ds, const QVariantList& ParamValue);
    bool DataSetAcIntA(TQzAdQuery* Ds, const QVariantList& ParamValue, bool force);
    bool DataSetAcIntIB(TQuery* Ds, const QVariantList& ParamValue);
    // First / prior / next / last record by key, following the list FilterDs when it has an owner, else
    // asking Table; Sender and the four actions are compared by identity only.
    void DsPriorNext(TDataSet* FilterDs, TDataSet* Ds, const void* Sender, const void* DsFirst,
                     const void* DsLast, const void* DsPrior, const void* DsNext, QWidget* BtnPrior,
                     QWidget* BtnNext, const QString& Table, const QString& BlKodu, const QString& EkSart);
    void AssignDsRecord(TDataSet* SourceDs, TDataSet* DestDs, const QStringList& NotFieldName);
    void DuplicateDsRecord(TDataSet* Ds, const QStringList& NotFieldName);
    void ActiveAssignDsRecord(TConnection* Connection, TDataSet* SourceDs, const QString& DestSql,
                              const QStringList& NotFieldName);
    // Copies records into ATargetDS, or into a new memory table (no owner; the caller frees it) when it
    // is null; returns the target.
    TDataSet* DataSetClone(TDataSet* ASourceDS, TDataSet* ATargetDS, bool AllRecord, bool AutoPost,
                           const QStringList& ANotFields,
                           const std::function<void(TDataSet* Target)>& AfterCopy = {},
                           const std::function<void(bool& Accept, TDataSet* Source)>& Accept = {});
    // The distinct values of a field joined by "," (at most 1,300), for an IN list; "-1" when none.
    QString QzSQLListFunc(TDataSet* Ds, const QString& FieldName, bool AddQuoted);
    void FieldToUnicode(TComponent* Form, bool ForceChange);
    void FieldToUnicodeA(TComponent* AForm, TField* aSourceField, bool aForceChange);
    // Named blocks ("<[name]>" ... "</[name]>" lines) in a blob field's text.
    QString BlobGetPart(const TField* BlobField, const QString& BlockName) const;
    void BlobSetPart(TField* BlobField, const QString& BlockName, const QString& Value);

    // ---- documents in blob fields (defined in data/)
    // Where a loaded document is shown: nowhere, a picture label, or a blob field.
    using TDocumentView = std::variant<std::nullptr_t, QWidget*, TField*>;
    void GDBAddEditFile(const QString& FileName, const QString& BagKodu, TField* Field, bool AddEdit,
                        int KapasiteSiniri, bool DosyayiZiple, const QString& DosyaBoyutFIELD,
                        int ImageMaxWidth, bool ASetDosyaAdi);
    void GDBFileLoad(const QString& FileName, TDocumentView Image, TField* Field, bool SaveAfterLoad,
                     bool Open, const QString& ShellCommand);
    void GDBFileSaveAs(const QString& FileName, TField* Field, const QString& SaveFileName);

    // ---- field formats, memory-table text and record templates (defined in data/)
    void FieldHassAyarla(const std::vector<TField*>& Field, const QString& DisplayFormat,
                         const QString& EditFormat);
    // Calculator edits are spin boxes for decimals here; other controls are skipped.
    void JvCalcHassAyarla(const std::vector<QWidget*>& JvCalc, const QString& DisplayFormat,
                          int DecimalPlaces);
    static void HassasiyetBul(QString& DispVar, QString& EditVar, int16_t& DecimalVar, int BasamakSayisi);
    void HassasiyetKopyala(TDataSet* SourceDs, TDataSet* DestDs);
    int64_t FieldOldValueInt(const TField* Field, int64_t Default);
    void DataSetTimeStampToDate(TDataSet* Ds, const TFieldClass* FieldClass);
    static const TFieldClass* StrToFieldClass(const QString& FieldClass);
    static QVariant DBDateValueAktar(TDateTime Date);
    static void DBDateValueAktar2(TField* Field, TDateTime Date);
    void StringToDataSet(TDataSet* aDs, const QString& aFieldName, const QString& AValue,
                         const QString& aBreakChar, int MaxSize);
    QString StringToDataSetReplace(const QString& AText, TDataSet* ADataSet);
    // The records as ini text ("[RecNoN]", one key per field), written to FileName when it is given.
    QString JvMemorySaveToFile(TDataSet* MemT, const QString& FileName, bool AllRecords);
    // Appends the records of such a text (Value, else the file); a damaged text raises before anything
    // changes.
    void JvMemoryLoadFromFile(TDataSet* MemT, const QString& FileName, const QString& Value,
                              bool AEmptyTable);
    void OzelAlanTanimCreate(TConnection* Connection, TDataSet* FDataset, const QString& Modul,
                             IOzelAlanGrid* Grid);

    // ---- database server administration (defined in data/)
    // The local Firebird server the administration helpers talk to, and the commands (program and
    // arguments, run without a shell) that stop and start its service.
    QString FirebirdLocalHost = QStringLiteral("127.0.0.1");
    int FirebirdLocalPort = 3050;
    QStringList FirebirdStopCommand{QStringLiteral("systemctl"), QStringLiteral("stop"),
                                    QStringLiteral("firebird3.0")};
    QStringList FirebirdStartCommand{QStringLiteral("systemctl"), QStringLiteral("start"),
                                     QStringLiteral("firebird3.0")};
    // SQL Server instances answering the browser service (UDP); Host and Port replace the broadcast or
    // this machine's address.
    void FindSQLServers(TStringList* aList, bool OnlyLocalMachine, const QString& Host = {},
                        uint16_t Port = 1434, int TimeoutMs = 5000);
    QString GetDBEngineVersion(TObject* Connection);
    int GetMSSQLEngineVersionInt(TObject* aConnection);
    TMSSQLDBEnginge GetMSSQLEngineVersion(TObject* aConnection);
    QString KPServer() const;
    bool FirebirdSurumKontrol();
    QString GetFirebirdPath(const QString& FBPassword);
    void FirebirdUDFKopyala(const QStringList& UDFFiles, const QString& FBPassword);
    bool WaitForFirebird(const QString& FBPassword, int MaxTryNumber, int TryDelayMSec, bool ShowError);
    bool ReBuildIndexInFB(TConnection* Connection);
    void DBIndexSetEnabled(TObject* ConnectionOrIBSQL, bool IndexEnabled);
    void EmptyTempTable(TConnection* Connection, const QString& TableName, int64_t UserId);
    // ---- filter forms (defined in data/widgets/, which the programs that use them link). A form is walked
    // by ownership: the components it owns, frames entered; an action list is a QObject whose QAction
    // children are its actions.
    // One component's fragment for the group: a filter editor's, the grid's, or a custom filter's.
    QString CompFiltreKodu(TComponent* AComp, const QString& AFiltreGrubu);
    // The group's fragments: appended as lines to the SQL of a TQzAdQuery or TQzIBQuery (the result is
    // then empty), or returned one per line when Ds is null.
    QString FFormSQLKodAktar(TDataSet* Ds, TComponent* Form, const QString& FiltreGrubu);
    // Clears the group's enabled filter editors.
    void FFormTemizle(TComponent* Form, const QString& FiltreGrubu);
    // The please-wait state: a centred panel "PanelFILTRE" (or the separate filter form K_FiltreForm),
    // the form and the actions disabled. Errors are swallowed; every start is ended by FFormFiltreBitir or
    // QzAbort.
    void FFormFiltreBasla(QWidget* Form, QObject* ActList, const QString& Mesaj);
    void FFormFiltreBitir(QWidget* Form, QObject* ActList);
    // Ends the please-wait state (when a form is given), enables the dataset's controls as often as they
    // were disabled and raises the silent abort.
    [[noreturn]] void QzAbort(QWidget* Form, QObject* ActList, TDataSet* DataSet);
    static bool QzFiltreCompCustomized(TComponent* Control);
    // The record-history right (Yetki_KaydDegs) shows the tab and the grid's record-history columns (hidden,
    // or with the A form removed, without it); the database-operations right (Yetki_VT_Islem) shows
    // "CheckSHOWDELETE", "QzBtnYET1" and "QzBtnYET2" of the tab sheet's form.
    void FFormYetkiliDuzenle(QWidget* TabSheet, IQzDataGrid* Grid);
    void FFormYetkiliDuzenleA(QWidget* TabSheet, IQzDataGrid* Grid);

    // ---- the sort frame and "FilterSort.Ini" (defined in data/widgets/)
    // Adds the tab sheet "TabSIRA" holding the sort frame "FR_FilterSort1"; both owned by the page control's
    // owner. Returns the tab sheet.
    QWidget* CreateFilterSortPage(QTabWidget* Page, int PageIndex, const TKeyPressEvent& KeyPress);
    // Fills the combos with the dataset's field origins, sorted, after the empty choice "Yok".
    void FFormSiralamaComboAktar(TDataSet* DataSet, const std::vector<TQzLangComboBox*>& Combos);
    // Sorts a sort combo (or a filter combo box) by its texts, each origin (or value) kept with its text.
    void FFormSiraComboSirala(QComboBox* Combo);
    // Saves and loads the form's record of "FilterSort.Ini" (key: Prefix and the form's class name);
    // file errors are raised.
    void FFormSiralamaKaydet(TComponent* Form, const std::vector<TQzLangComboBox*>& Combos,
                             const std::vector<QCheckBox*>& Checks, const QString& Prefix);
    void FFormSiralamaYukle(TComponent* Form, const std::vector<TQzLangComboBox*>& Combos,
                            const std::vector<QCheckBox*>& Checks, const QString& Prefix);
    // The ORDER BY clause of the chosen sort fields, added as a line to the dataset's SQL; "" when none.
    QString FFormSiralamaSQLAktar(TComponent* Form, TDataSet* DataSet, const QString& Prefix);

    // ---- saved filter settings and custom filter fields (defined in data/widgets/)
    // What a form loads when it opens and keeps when it closes: sort, custom fields, filter types.
    void FFormAyarYukle(TComponent* Form, const QStringList& TableNames, const QStringList& FiltreGruplari,
                        TDataSet* DataSet, const TKeyPressEvent& KeyPress, const QString& Prefix);
    void FFormAyarKaydet(TComponent* Form, const QString& Prefix);
    // Adds a group box with the filter editors of one field to ParentC (a scroll box owned by the form).
    void FFormOzelFiltreCreate(const QString& GoruntuAdi, const QString& FieldName, TFieldType FieldTyp,
                               QWidget* ParentC, const TKeyPressEvent& KeyPress, const QString& FiltreGrubu);
    void FFormOzelKriterKaydet(TComponent* Form);
    void FFormOzelKriterYukle(TComponent* Form, TQzLangComboBox* SiraCombo, const QStringList& TableNames,
                              TDataSet* DataSet, const TKeyPressEvent& KeyPress,
                              const QStringList& FiltreGruplari);
    // The customized filter types and every separator, in "FilterCustCriter<FileEkParam>.ini".
    void FFormOzellestirmeKaydet(TComponent* Form, const QString& FileEkParam);
    void FFormOzellestirmeYukle(TComponent* Form, const QString& FileEkParam);
    // Criteria sets: the values of the form's filter editors in a section of IniFileName. Without a
    // SectionName the user names the set.
    void FFormPopupKriteriKaydet(TComponent* Form, const QString& IniFileName, const QString& SectionName);
    void FFormPopupKriteriYukle(TComponent* Form, const QString& IniFileName, const QString& SectionName);
    // Loads the form's criteria sets marked "DefaultChecked" in "FFormKriter_<name>.ini", <name> being the
    // name of the criteria pop-up component (FQzFFormExtPopup).
    void FFormVarsayilanKriterYukle(TComponent* Form);
    // Frees the form's custom filter group boxes (tag 1111) with their editors.
    void FFormFiltreFree(TComponent* Form);
    void FFormRasgeleVeriDoldur(TComponent* AForm);
    // The Ctrl+G action: presses the form's "Button_FiltreKaydet", which drops the criteria menu down.
    void FFormKriterMenuAc(QAction* Action);

    // ---- form display. The main window holds the child windows in a QMdiArea; FormGoster and the
    // component preparation are defined in data/widgets/ (they set up the data widgets of a form),
    // FormClose_DsKontrol in data/.
    // The main window: MainForm when set, else the window of the component's owner, else the first
    // top-level QMainWindow, else the first visible top-level window.
    QWidget* MainForm = nullptr;
    QWidget* GetMainForm() const;
    // The main window's MDI area, or null when it is no MDI frame.
    QMdiArea* MainMdiArea() const;
    // The main window's child windows, the active one first (the order of the platform's list).
    QList<QWidget*> MDIChildren() const;
    QWidget* ActiveMDIChild() const;
    // Opens a window of FClass, or brings Form (an open one) forward; Form is both in and out, and reads
    // null once its window is gone.
    QWidget* FormGoster(const TFormClass& FClass, QPointer<QWidget>& Form, bool Showing, bool MultiCreate,
                        const TBrivanFormYetkiKontrol& FormYetkiKontrol = {},
                        const TNotifyEvent& AssignFormHeader = {}, QObject* QzTabMenu = nullptr,
                        bool Performans_KSY = false, bool Performans_VKEND = false,
                        TComponent* QzExtPopup = nullptr, int16_t MultiCreateDurumKodu = -1,
                        bool SinirsizMultiForm = false, TComponent* FormOwner = nullptr,
                        const TStepStateEvent& AStepState = {});
    // The first child window of FClass (or derived) whose "FormDurumKodu" equals the code (any code when
    // it is below 0); null when none.
    QWidget* FindFormClass(const TFormClass& FClass, int16_t FormDurumKodu) const;
    void FormBoyutlandir(QWidget* Form, TQzFormGosterimTipi FormDurum, bool Maximized);
    void FormBoyutlandirA(QWidget* Form);
    // Asks what to do with unsaved changes (No cancels, Yes posts, else the silent abort); true.
    bool FormClose_DsKontrol(TDataSet* Ds);
    bool FormClose_DsKontrolArray(const std::vector<TDataSet*>& Ds);
    // The header's double click: maximised to normal, else maximised when the form can be.
    void FormMinimizeMaximize(TObject* Sender);
    // Ctrl+Tab (Ctrl+Shift+Tab back) turns the page of the focused page control of the active child.
    bool FormShortCut(QKeyEvent* Msg);
    // Makes FormShortCut the form's handler of Ctrl+Tab and Ctrl+Shift+Tab.
    void SetFormShortCut(QWidget* Form);
    // Closes the form's active child windows one after the other; false when some remain after 20 s.
    bool ChildFormClose(QWidget* AForm);
    // Closes every child window whose class name is not one of the names.
    void ChildFormCloseB(QWidget* AForm, const QStringList& ClassNames);
    // The panel in a modal window of its own, given back afterwards; the modal result.
    int PanelFormGoster(QWidget* Panel, const QString& Title, bool OldWH, bool FormHeaderVisible,
                        bool AInvaliDate);
    // The panel in a pop-up below the control; returns at once, the pop-up gives the panel back.
    void PanelPopupGoster(QWidget* Panel, QWidget* PositionComp, const QString& Title, bool ShowTitle,
                          bool ActivateForm);
    // Where the pop-up of PanelPopupGoster goes: below the control (screen coordinates), kept in the work
    // area, above the control when it would cover it.
    static QPoint PanelPopupPosition(const QRect& Control, const QSize& Popup, const QRect& WorkArea);
    void SetComponent(IBalloonHint* BalloonHintA, TFileSearch* FileSearchA, TQzDBNavigator* DBNavigator16A,
                      TQzDBNavigator* DBNavigator32A, TComponent* MasterDBA, QWidget* AFiltreForm,
                      TComponent* AOzelAlanQuery, TFiltreDateType DBDateTypeA, QObject* MainActionListA,
                      TQzAdminUser* AQzAdminUser);
    // The form-creation timing (AU_FormCreateTimeStep) of a form class: step 0 starts, step 1 ends
    // (defined in data/).
    void FormCreateTimeStep(const QString& FormClassName, int Step);
    // The caption with "&" before its accelerator: the first character that is no blank, "A" or Turkish
    // letter and not among Used (ignoring case; the last character is taken even when used); "&" at the
    // end when none is. The character chosen goes into Used when the caption is longer than one.
    static QString TabSheetAccelerator(const QString& Caption, QString& Used);

    // ---- controls, menus and toolbars
    static void ActionListEnabled(QObject* ActLst, bool Enabled);
    static void ActionVsbEnb(QAction* Act, bool Value);
    static QAction* AddMenuItem(QMenu* AMenuItem, const QString& ACaption, int AImageIndex);
    static int ImageListCopy(const QList<QPixmap>& SourceImageList, QList<QPixmap>& DestImageList,
                             int AImageIndex);
    static int MenuItemChildVisibleCount(const QMenu* AMenuItems, const QAction* AItem);
    static bool MenuItemParentKontrol(const QAction* MenuItem);
    // Whether the item runs something of its own when clicked: menus and menu bars hear every item they
    // hold, so only the connections beyond theirs count.
    static bool MenuItemHasClick(const QAction* MenuItem);
    static void MenuTreeViewAktar(const QWidget* Menu, QTreeWidget* TreeView, int ImageIndex, int StateIndex);
    void ComboDropDown(QObject* Sender);
    static void ComboBoxAutoDropDownWidht(QComboBox* Sender);
    // Every control of the list gets a copy of Server_UserList, DBUserName at index 1.
    void PersonelComboYukle(const std::vector<QWidget*>& Controls);
    // Copies the named Qt properties of the source to each destination; a missing one skips the rest of
    // that destination (and with ShowErrors says "<name> property not found.").
    void AssignObject(const QObject* Source, bool ShowErrors, const QStringList& PropNames,
                      const std::vector<QObject*>& Dest);
    static QWidget* ComponentParentBulClass(const QWidget* ActiveComp, const QMetaObject& CompClass);
    static bool ComponentParentBulComp(const QWidget* ActiveComp, const QWidget* ParentComponent);
    // Depth-first over the components Control owns, frames entered; the exact name.
    static TComponent* FindComponent(const TComponent* Control, const QString& ComponentName);
    // A component of this one by name (any case), else inside the frames it owns.
    TComponent* _FindComponent(const QString& AName) const;
    static void SetFocus(QWidget* Comp);
    static void ControlExitMessage();
    static void ControlsEnabled(QWidget* ParentControl, bool Enabled);
    static int ControlGetTopStart(const TComponent* Control);
    // The key filter of edits: an apostrophe is swallowed, Enter moves on (unless a combo's list is down).
    static void KeyPressKontrol(QWidget* Form, QChar& Key);
    static void TabMesaj(QWidget* Form, QChar& Key);
    static void TabSheetOnShow(QWidget* Sender);
    static void PageControlChange(QTabWidget* Sender);
    static void PageControlHideAllTabs(QTabWidget* PageCnt, QWidget* ActiveTab);
    static void PanelBackground(const std::vector<QWidget*>& Panels);
    void NavigatorResimAktar(TQzDBNavigator* DestNav);
    static void SetToolBarWidth(QToolBar* aToolBar);
    static void SendDropdownMsg(QToolButton* Button);
    // Pops the menu up right of the control's top-right corner and records the control and the point.
    static void ShowPopupMenu(QMenu* aPopup, QWidget* aControl);
    // The control the menu was popped up for (properties "PopupComponent" and "PopupPoint"); on a
    // toolbar, the visible button whose left edge is at the pop-up point, else the last button seen.
    static QObject* PopupMenuToPopupComponent(const QMenu* APopupMenu);
    static int GetTextWidth(const QWidget* Form, const QString& Str);
    static int FontCanvasWidthCalc(const QString& AText, const QFont& AFont);
    static QString GetEllipsisString(const QFont& Font, const QString& Text, int Width);
    // Copies the "DataField" of the active child's focused control and says so.
    void GetActiveDBField(TObject* Sender);
    // The badge of a document count on the action's image.
    void MakeFileImageIcon(IQzConnection* QzDBDosya, const QString& BagKodu, QAction* aAction,
                           QList<QPixmap>* aImageList, int aDefaultIndex, int aRecordCount);

    // ---- grid helpers
    static QString GridCollNameBul(int ACollIndex);
    static const TQzGridColumn* GriddeAlanBulCol(const IQzDataGrid* Grid, const QString& FieldName);
    static int GriddeAlanBulIndex(const IQzDataGrid* Grid, const QString& FieldName, bool VisibleControl);
    static void GriddeAlanSakla(IQzDataGrid* Grid, const QString& Alan, bool Vsb);
    static void GriddeAlanSaklaA(IQzDataGrid* Grid, const QStringList& Alan, bool Vsb);
    static void GriddeAlanSil(IQzDataGrid* Grid, const QStringList& Alan);
    void GridTamEkran(IQzDataGrid* Grid);
    static QPoint GridXY(IQzDataGrid* Grid, bool ScreenPosition);
    static void GridPickListAutoPopup(QWidget* Form);
    // (defined in data/)
    void GridParentYukseklikAyarla(IQzDataGrid* Grid, bool ParentVar, int EkDeger, int MaxHeight);
    void GridTitleClick(TDataSet* DataSet, TQzLangComboBox* Combo, TField* Field, QAction* Filtrele);
    void DualListAyarla(const QStringList& SourceList, TField* DBField, const QString& BlockName,
                        const QString& Title, const QString& SourceCaption, const QString& DestCaption);

    // ---- lists filled from SQL (defined in data/)
    void ComboVeriAktarBase(TDataSet* DataSet, const std::vector<QComboBox*>& Combos, TStringList* Values,
                            bool Bos);
    void ComboVeriAktar(TConnection* Connection, const QString& SQL, TStringList* Values, bool Bos,
                        const std::vector<QComboBox*>& Combos);
    void ComboVeriAktarIB(TConnection* Connection, const QString& SQL, TStringList* Values, bool Bos,
                          const std::vector<QComboBox*>& Combos);
    void ComboVeriAktarB(TConnection* Connection, const QString& SQL,
                         const std::vector<TQzLangComboBox*>& Combos);
    void ComboVeriAktarC(TConnection* Connection, const QString& SQL, bool Bos,
                         const std::vector<TQzLangComboBox*>& Combos);
    void StringsVeriAktar(TConnection* Connection, const QString& SqlStr, bool Bos,
                          const std::vector<TStringList*>& Strings);
    void PickListVeriAktar(TConnection* Connection, const QString& SQLStr, IQzDataGrid* Grid, int Column);
    void PickListVeriAktarIB(TConnection* Connection, const QString& SQLStr, IQzDataGrid* Grid, int Column);

    // ---- keyboard shortcut settings ("ShortCuts\" under the per-user folder)
    void KisayolAktarAnamenu(QWidget* MainMenu);
    void KisayolAktarForm(QObject* Action);
    void KisayolAktarNavigator(QObject* ActList);
    void KisayolMenuCaptionAyarla(TQzStorage* FsAyar, QAction* KisayolMenuItem, const QString& FieldName);
    void KisayolCubuguDegistir(TQzStorage* FsAyar, IQzPKF* QzPKF, QAction* KisayolClickItem,
                               QAction* MenuDegistirItem, const QString& FieldName);

private:
    static bool CompFiltreGrubuUygun(TComponent* AComp, const QString& AFiltreGrubu);
    // Running processes whose executable's file name matches.
    static int CountProcesses(const std::function<bool(const QString& AExeName)>& AMatches);
    bool MessageHook(TMesajHookType AKind, const QString& AText, int& AResult);
    QString Folder(const QString& ABase, const QString& ARelative, bool ACreate) const;
    QString UserName() const;
    void HandOverLanguage(const std::function<void(const QString& Value)>& AStore);

    bool FDBIsUnicode = false;
    std::unique_ptr<TQzHiddenWindow> FHiddenWindow;
    std::unique_ptr<IPanelPopupForm> FPanelPopup; // the last panel pop-up
};

// The number of documents stored for the key (table DOSYA, column BAGKODU) on a document component's
// connection.
int CountDosyaRows(IQzConnection& ADocumentConnection, const QString& BagKodu);

// The first TQzGenelCmp constructed; every unit without its own instance uses it.
extern TQzGenelCmp* GlobalQzGenel;
// Set by DBIsUnicode: the database is Unicode.
extern bool GlobalDBIsUnicode;
