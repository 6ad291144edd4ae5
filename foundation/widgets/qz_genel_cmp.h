#pragma once

#include "platform/component.h"
#include "platform/date_time.h"
#include "platform/event.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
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
class IBalloonHint;
class QVariant;
class TConnection;
class TTransaction;
class TQuery;
class TParam;
class TQzAdQuery;
class TQzIBQuery;
class TThreadStringList;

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

// A host may take over every message: setting AAccept shows nothing and ADialogResult is the answer.
using TMesajHook =
    TEvent<void(bool& AAccept, TMesajHookType AMesajTuru, const QString& AMesajAciklama, int& ADialogResult)>;

// The messages of the hidden window, kept under their old numbers.
constexpr int QZ_MSG_QUEUEDCALL = 5143;
constexpr int QZ_MSG_SKINCUSTOMIZE = 5144;
constexpr int QZ_MSG_TOUCHSCREEN = 5147;
constexpr int QZ_MSG_QUEUEDCALLSENDER = 5152;

// Message-box flags and results of the original platform.
constexpr int MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4;
constexpr int MB_ICONHAND = 16, MB_ICONQUESTION = 32, MB_ICONEXCLAMATION = 48, MB_ICONASTERISK = 64;
constexpr int MB_DEFBUTTON2 = 256, MB_DEFBUTTON3 = 512;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

// Dialog types of OzelDiyalog, in the platform's order.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

using THundredSlots = std::array<QString, 100>;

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

    QObject* DBNavigator16 = nullptr;
    QObject* DBNavigator32 = nullptr;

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
    // Appends "dd.mm.yyyy hh:nn : text" to Error.Log in the per-user folder; never raises.
    void AddError(const QString& AText);
    void OutputString(const QString& AText);
    void QzDelay(int AMilliseconds);
    // Invalidates the widgets the control owns; errors are ignored.
    void ThemeControlRefresh(TComponent* AControl);
    void ApplicationRestart();
    [[noreturn]] void ApplicationTerminate();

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
    int OzelDiyalog(TMsgDlgType DlgType, const QString& Caption, const QString& Msg,
                    const QStringList& Buttons, const std::vector<int>& Values, int DefaultValue);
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

private:
    bool MessageHook(TMesajHookType AKind, const QString& AText, int& AResult);
    QString Folder(const QString& ABase, const QString& ARelative, bool ACreate) const;
    QString UserName() const;
    void HandOverLanguage(const std::function<void(const QString& Value)>& AStore);

    bool FDBIsUnicode = false;
    std::unique_ptr<TQzHiddenWindow> FHiddenWindow;
};

// The first TQzGenelCmp constructed; every unit without its own instance uses it.
extern TQzGenelCmp* GlobalQzGenel;
// Set by DBIsUnicode: the database is Unicode.
extern bool GlobalDBIsUnicode;
