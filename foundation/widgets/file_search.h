#pragma once

#include "foundation/core/base_search.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <vector>

class QObject;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

// The translator as the rest of the library sees it; calls chain.
class ITranslate {
public:
    virtual ~ITranslate() = default;
    virtual ITranslate& SetTransleteFile(const QString& FileName) = 0;
    virtual ITranslate& ToOrginal(TComponent* Form) = 0;
    virtual ITranslate& Translate(TComponent* Control, bool BackupOriginal) = 0;
    virtual QString Translate(const QString& Text) = 0;
    virtual TComponent* GetObject() = 0;
};

// The unit-wide translator: the first TFileSearch made while none is set.
ITranslate* GlobalTranslate();

// One text replaced by a form translation, kept to put it back.
struct RTranslatedObject {
    QPointer<QObject> RefObject;
    QByteArray RefPropInfo;    // Qt property; "items" for items, tab and column titles; empty for a tree node
    QString RefPropValue;      // untranslated text
    QString RefNewValue;       // text written (list items)
    bool RefIsStrings = false; // a list item
    QTreeWidgetItem* RefNode = nullptr;
};

// The untranslated texts of one form, as the component "TranslatedObject1" it owns.
class TFormTrsObject : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<RTranslatedObject> TranslatedList;
};

// Language-file translator: loads a UTF-8 file of "source=translation" lines and translates texts
// and whole forms through it.
class TFileSearch : public TBaseSearch, public ITranslate {
public:
    explicit TFileSearch(TComponent* AOwner = nullptr);
    ~TFileSearch() override;

    const QString& Filename() const { return fFilename; }
    // Loads the file; a missing or empty name empties the buffer.
    void SetFilename(const QString& Value);
    QString About() const { return QStringLiteral("s1.01"); }
    QString LngFontName = QStringLiteral("Tahoma");
    int LngFontCharSet = 1;
    bool IsGlobal() const { return FIsGlobal; }
    // Whether the loaded file is the Turkish interface ("türkçe.lng").
    bool IsTurkishFile() const;

    virtual void DilDosyasiYukle(TComponent* Control, bool BackupOriginal);
    void ReLoadOrginal(TComponent* Form);
    TFormTrsObject* CreateTranslatedObject(TComponent* Form);
    void SetFontsNameCharset(QObject* Object);

    // ITranslate
    ITranslate& SetTransleteFile(const QString& FileName) override;
    ITranslate& ToOrginal(TComponent* Form) override;
    ITranslate& Translate(TComponent* Control, bool BackupOriginal) override;
    QString Translate(const QString& Text) override;
    TComponent* GetObject() override { return this; }

    // The form-text encoding of language files ("=" too is escaped).
    static QString FormTextEncode(const QString& Value);
    static QString FormTextDecode(const QString& Value);

private:
    // The translation of a key, or the key itself: an empty translation counts as none.
    QString FindOrKey(const QString& Key);
    void TranslateComponent(QObject* Object);
    void TranslateKind(QObject* Object);
    bool TranslateProperty(QObject* Object, const char* Property);
    void TranslateCaptions(QObject* Object);
    void TranslateHints(QObject* Object);
    void TranslateItems(QObject* Object);
    void TranslateTree(QTreeWidget* Tree);
    void TranslateStatusBar(QStatusBar* Bar);
    void ShowWholeCaptionAsHint(QObject* Object);
    void TurkishShortcut(TComponent* Control);
    void Record(QObject* Object, const QByteArray& Property, const QString& Old, const QString& New,
                bool IsStrings);

    QString fFilename;
    QString FText; // the loaded file, the search buffer
    bool FIsGlobal = false;
    TFormTrsObject* FFilling = nullptr;
};
