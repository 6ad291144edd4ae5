/*
 * Loads a language file into the search buffer, then translates single strings or whole forms
 * through it. A form is walked through the components it owns, and each one gets a font, its
 * kind-specific texts (item lists, tree nodes, status bar, memo), its caption, placeholder, title
 * and hint, while nested owners recurse. When a window is translated with BackupOriginal, each
 * replaced text is recorded in the form's TFormTrsObject, and ReLoadOrginal replays those records
 * backwards. SetFilename has to run before any lookup can find a translation.
 */
#include "foundation/widgets/file_search.h"

#include "foundation/core/str.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <optional>

namespace {
// Set by the first TFileSearch built while it is null, and cleared only by that same instance's
// destructor.
ITranslate* gTranslate = nullptr;
// The record of a status bar's message, which is no Qt property.
const QByteArray StatusMessageProperty = QByteArrayLiteral("statusMessage");

// The file as the translator searches it: every line, the last one too, ended by CR LF.
QString LoadLanguageText(const QString& FileName) {
    // An unreadable file gives an empty text, which leaves the search buffer empty.
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // A three-byte marker at the start is stripped so it does not become part of the first key.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    // CR LF and lone CR are first folded to LF, so "a=b\rc=d" becomes "a=b\nc=d".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.isEmpty())
        return {};
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    // The text then ends with a newline and every LF becomes CR LF, so "a=b\nc=d" ends as
    // "a=b\r\nc=d\r\n".
    return text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

// Only A to Z are lowered. "Türkçe.lng" becomes "türkçe.lng", but a capital Ü or Ç would stay as
// it is.
QString AsciiLower(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return r;
}

// The Qt property that stands for a component's caption, or null.
const char* CaptionProperty(QObject* o) {
    // Labels, buttons and actions are tested before the window check, so a top-level label still
    // uses "text".
    if (qobject_cast<QLabel*>(o) || qobject_cast<QAbstractButton*>(o) || qobject_cast<QAction*>(o))
        return "text";
    if (qobject_cast<QGroupBox*>(o))
        return "title";
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
        return "windowTitle";
    return nullptr;
}

bool HasStringProperty(QObject* o, const char* name) {
    // False for a null object or name, for a property the object lacks, and for any non-string
    // value.
    return o && name && o->property(name).metaType().id() == QMetaType::QString;
}

QObject* AsObject(TComponent* c) {
    return dynamic_cast<QObject*>(c);
}

void ForOwned(TComponent* Control, const std::function<void(TComponent*)>& f) {
    if (!Control)
        return;
    const std::vector<TComponent*> owned = Control->ComponentList(); // translation may add components
    for (TComponent* c : owned)
        f(c);
}

// The texts of a control's item list (combo and list items, tab titles, table column titles) with its
// current index, so that one routine translates and restores them all.
struct TItems {
    std::function<int()> Count;
    std::function<QString(int)> Text;
    std::function<void(int, const QString&)> SetText;
    std::function<int()> Current;
    std::function<void(int)> SetCurrent;
};

// Tree and table variants expose column titles. Their SetCurrent does nothing, and table columns
// without a header item read as empty and are not written.
std::optional<TItems> ItemsOf(QObject* o) {
    if (auto* c = qobject_cast<QComboBox*>(o))
        return TItems{[c] { return c->count(); }, [c](int i) { return c->itemText(i); },
                      [c](int i, const QString& t) { c->setItemText(i, t); },
                      [c] { return c->currentIndex(); }, [c](int i) { c->setCurrentIndex(i); }};
    if (auto* l = qobject_cast<QListWidget*>(o))
        return TItems{[l] { return l->count(); }, [l](int i) { return l->item(i)->text(); },
                      [l](int i, const QString& t) { l->item(i)->setText(t); },
                      [l] { return l->currentRow(); }, [l](int i) { l->setCurrentRow(i); }};
    if (auto* t = qobject_cast<QTabWidget*>(o))
        return TItems{[t] { return t->count(); }, [t](int i) { return t->tabText(i); },
                      [t](int i, const QString& s) { t->setTabText(i, s); },
                      [t] { return t->currentIndex(); }, [t](int i) { t->setCurrentIndex(i); }};
    if (auto* v = qobject_cast<QTreeWidget*>(o)) {
        QTreeWidgetItem* header = v->headerItem();
        return TItems{[v] { return v->columnCount(); }, [header](int i) { return header->text(i); },
                      [header](int i, const QString& s) { header->setText(i, s); },
                      [v] { return v->currentColumn(); }, [](int) {}};
    }
    if (auto* g = qobject_cast<QTableWidget*>(o))
        return TItems{[g] { return g->columnCount(); },
                      [g](int i) {
                          return g->horizontalHeaderItem(i) ? g->horizontalHeaderItem(i)->text() : QString();
                      },
                      [g](int i, const QString& s) {
                          if (g->horizontalHeaderItem(i))
                              g->horizontalHeaderItem(i)->setText(s);
                      },
                      [g] { return g->currentColumn(); }, [](int) {}};
    return std::nullopt;
}

// Depth-first search under parent that returns node only if it is still reachable there.
QTreeWidgetItem* FindNode(QTreeWidgetItem* parent, QTreeWidgetItem* node) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (child == node || FindNode(child, node))
            return node;
    }
    return nullptr;
}
} // namespace

ITranslate* GlobalTranslate() {
    return gTranslate;
}

TFileSearch::TFileSearch(TComponent* AOwner) : TBaseSearch(AOwner) {
    if (!gTranslate) {
        gTranslate = this;
        FIsGlobal = true;
    }
}

TFileSearch::~TFileSearch() {
    // The buffer is detached before FText is destroyed, because it points into FText's data.
    SetBuffer(nullptr, 0);
    if (FIsGlobal && gTranslate == this)
        gTranslate = nullptr;
}

void TFileSearch::SetFilename(const QString& Value) {
    fFilename = Value;
    // Detached before FText is cleared or reloaded, for the same reason. A missing file leaves
    // both empty.
    SetBuffer(nullptr, 0);
    FText.clear();
    if (Value.isEmpty() || !FileExists(Value))
        return;
    FText = LoadLanguageText(Value);
    // The size is counted in UTF-16 code units of FText, and BuildIndex runs only after the buffer
    // is set.
    SetBuffer(FText.constData(), static_cast<int>(FText.size()));
    BuildIndex();
}

bool TFileSearch::IsTurkishFile() const {
    return AsciiLower(ExtractFileName(fFilename)) == QStringLiteral("türkçe.lng");
}

// Example: "&Save\r\n'x'=1" becomes "Save^M^Tx^T^E1". Only the first '&' is dropped, so "A&&B"
// becomes "A&B".
QString TFileSearch::FormTextEncode(const QString& Value) {
    QString s = Value;
    s.replace(QLatin1String("\r\n"), QLatin1String("^M"))
        .replace(QLatin1Char('\r'), QLatin1String("^M"))
        .replace(QLatin1Char('\n'), QLatin1String("^M"))
        .replace(QLatin1Char('\''), QLatin1String("^T"))
        .replace(QLatin1Char('='), QLatin1String("^E"));
    const qsizetype amp = s.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        s.remove(amp, 1);
    return s;
}

// Decoding does not restore a dropped '&', and a lone LF that was encoded comes back as CR LF.
QString TFileSearch::FormTextDecode(const QString& Value) {
    QString s = Value;
    return s.replace(QLatin1String("^M"), QLatin1String("\r\n"))
        .replace(QLatin1String("^T"), QLatin1String("'"))
        .replace(QLatin1String("^E"), QLatin1String("="));
}

void TFileSearch::Record(QObject* Object, const QByteArray& Property, const QString& Old, const QString& New,
                         bool IsStrings) {
    // Records are made only while DilDosyasiYukle is filling a window's backup.
    if (!FFilling)
        return;
    RTranslatedObject rec;
    rec.RefObject = Object;
    rec.RefPropInfo = Property;
    rec.RefPropValue = Old;
    rec.RefNewValue = New;
    rec.RefIsStrings = IsStrings;
    FFilling->TranslatedList.push_back(rec);
}

QString TFileSearch::FindOrKey(const QString& Key) {
    const QString found = Find(Key, true);
    return found.isEmpty() ? Key : found;
}

// The lookup key is the encoded text, and the value written is the decoded result. It returns true
// only when something was written.
bool TFileSearch::TranslateProperty(QObject* Object, const char* Property) {
    if (!HasStringProperty(Object, Property))
        return false;
    const QString text = Object->property(Property).toString();
    QString result = FindOrKey(FormTextEncode(text));
    if (result == text)
        return false;
    // Tool button captions are capped. With a limit of 10, a 14-character result is cut to 8
    // characters followed by "..".
    if (qobject_cast<QToolButton*>(Object) && qstrcmp(Property, "text") == 0 && ActCapMaxLen() > 0 &&
        result.size() > ActCapMaxLen())
        result = result.left(ActCapMaxLen() - 2) + QStringLiteral("..");
    // Only the raw old text is kept, because a restore simply sets the property back.
    Record(Object, Property, text, QString(), false);
    Object->setProperty(Property, FormTextDecode(result));
    return true;
}

void TFileSearch::TranslateItems(QObject* Object) {
    const std::optional<TItems> items = ItemsOf(Object);
    if (!items)
        return;
    // The current index is read first and set again after the texts change, so the selection
    // survives.
    const int index = items->Current();
    for (int i = 0; i < items->Count(); ++i) {
        const QString item = items->Text(i);
        const QString result = FindOrKey(FormTextEncode(item));
        const QString written = FormTextDecode(result);
        // Items have no property to reset, so each record keeps the written text, and
        // ReLoadOrginal finds the item by that text. Items whose text did not change are recorded
        // as well.
        Record(Object, "items", item, written, true);
        items->SetText(i, written);
    }
    items->SetCurrent(index);
}

// Node texts in column 0 are looked up raw, without form-text encoding. Each record holds the node
// pointer and an empty RefPropInfo.
void TFileSearch::TranslateTree(QTreeWidget* Tree) {
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem* child = node->child(i);
            const QString old = child->text(0);
            const QString result = FindOrKey(old);
            if (FFilling) {
                RTranslatedObject rec;
                rec.RefObject = Tree;
                rec.RefPropValue = old;
                rec.RefNode = child;
                FFilling->TranslatedList.push_back(rec);
            }
            child->setText(0, result);
            walk(child);
        }
    };
    walk(Tree->invisibleRootItem());
}

void TFileSearch::TranslateKind(QObject* Object) {
    if (auto* tree = qobject_cast<QTreeWidget*>(Object)) {
        TranslateItems(tree); // the column titles of a list view
        TranslateTree(tree);
    } else if (auto* bar = qobject_cast<QStatusBar*>(Object)) {
        TranslateStatusBar(bar);
    } else if (qobject_cast<QPlainTextEdit*>(Object) || qobject_cast<QTextEdit*>(Object)) {
        TranslateProperty(Object, "plainText"); // a memo
    } else if (!(qobject_cast<QComboBox*>(Object) && Object->objectName() == QStringLiteral("ComboLANG"))) {
        TranslateItems(Object);
    }
}

void TFileSearch::TranslateStatusBar(QStatusBar* Bar) {
    const QString message = Bar->currentMessage();
    if (!message.isEmpty()) {
        const QString result = FindOrKey(FormTextEncode(message));
        if (result != message) {
            // The message is recorded under StatusMessageProperty so that the restore calls
            // showMessage instead of setProperty.
            Record(Bar, StatusMessageProperty, message, QString(), false);
            Bar->showMessage(FormTextDecode(result));
        }
    }
    // Its panels: the labels placed in it.
    for (QLabel* panel : Bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (!panel->text().isEmpty())
            TranslateProperty(panel, "text");
}

void TFileSearch::ShowWholeCaptionAsHint(QObject* Object) {
    // A label or check box of a fixed size (its "AutoSize" off) shows its whole caption as a hint; a
    // label cuts its caption with an ellipsis where it does not fit.
    if (Object->property("AutoSize") != QVariant(false))
        return;
    if (auto* label = qobject_cast<QLabel*>(Object)) {
        const QString caption = label->text();
        label->setToolTip(caption);
        // The caption is elided to the label's current width. When it changed, the full caption is
        // recorded so a restore puts it back.
        const QString elided = label->fontMetrics().elidedText(caption, Qt::ElideRight, label->width());
        if (elided != caption) {
            Record(label, "text", caption, QString(), false);
            label->setText(elided);
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(Object)) {
        check->setToolTip(check->text());
    }
}

void TFileSearch::TranslateCaptions(QObject* Object) {
    // CaptionProperty may be null for this object; TranslateProperty then returns false without
    // touching it.
    TranslateProperty(Object, CaptionProperty(Object));
    TranslateProperty(Object, "placeholderText");
    if (auto* owner = dynamic_cast<TComponent*>(Object))
        ForOwned(owner, [&](TComponent* c) {
            if (QObject* o = AsObject(c))
                TranslateProperty(o, CaptionProperty(o));
        });
    TranslateProperty(Object, "Title");
}

void TFileSearch::TranslateHints(QObject* Object) {
    TranslateProperty(Object, "toolTip");
    if (auto* owner = dynamic_cast<TComponent*>(Object))
        ForOwned(owner, [&](TComponent* c) {
            if (QObject* o = AsObject(c))
                TranslateProperty(o, "toolTip");
        });
}

void TFileSearch::TranslateComponent(QObject* Object) {
    // Order matters: the font is set first and the kind-specific texts next. Captions and hints
    // follow, and ShowWholeCaptionAsHint comes last so that it sees the translated caption.
    SetFontsNameCharset(Object);
    TranslateKind(Object);
    auto* asComponent = dynamic_cast<TComponent*>(Object);
    // An owner without a caption property, such as a frame, recurses with BackupOriginal false.
    // FFilling is therefore kept, and its texts land in the same form's backup.
    if (asComponent && asComponent->ComponentCount() > 0 && !CaptionProperty(Object))
        DilDosyasiYukle(asComponent, false); // a frame translates what it owns
    // Exceptions from captions and hints are swallowed so that one component cannot stop the walk
    // over its siblings.
    try {
        TranslateCaptions(Object);
    } catch (...) {
    }
    try {
        TranslateHints(Object);
    } catch (...) {
    }
    ShowWholeCaptionAsHint(Object);
}

// Only the combo box items of owned components are looked up and written. Nothing is recorded, so
// ReLoadOrginal cannot undo this path.
void TFileSearch::TurkishShortcut(TComponent* Control) {
    ForOwned(Control, [&](TComponent* c) {
        auto* combo = qobject_cast<QComboBox*>(AsObject(c));
        if (!combo)
            return;
        const int index = combo->currentIndex();
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, FindOrKey(combo->itemText(i)));
        if (index >= 0)
            combo->setCurrentIndex(index);
    });
}

void TFileSearch::DilDosyasiYukle(TComponent* Control, bool BackupOriginal) {
    if (!Control)
        return;
    // A Turkish file with an absent or empty SList_LangCust takes the combo-only path instead of
    // the full walk.
    if (IsTurkishFile() && (!SList_LangCust || SList_LangCust->Count() == 0)) {
        TurkishShortcut(Control);
        return;
    }
    // The outer backup target is saved and restored, so a nested call cannot leave FFilling
    // pointing at its own form.
    TFormTrsObject* previous = FFilling;
    auto* widget = dynamic_cast<QWidget*>(Control);
    // A backup is made only for windows. Non-window controls keep whatever FFilling is already
    // set, which may be null.
    if (BackupOriginal && widget && widget->isWindow())
        FFilling = CreateTranslatedObject(Control);
    ForOwned(Control, [&](TComponent* c) {
        if (QObject* o = AsObject(c))
            TranslateComponent(o);
    });
    FFilling = previous;
}

TFormTrsObject* TFileSearch::CreateTranslatedObject(TComponent* Form) {
    auto* existing = dynamic_cast<TFormTrsObject*>(Form->FindComponent(QStringLiteral("TranslatedObject1")));
    // A form translated again with backup reuses its record list after clearing it, so a restore
    // returns only to the texts that were present before that latest call.
    if (existing) {
        existing->TranslatedList.clear();
        return existing;
    }
    auto* created = new TFormTrsObject(Form);
    created->SetName(QStringLiteral("TranslatedObject1"));
    // Freed with the form: the owner list holds no memory.
    if (auto* formObject = dynamic_cast<QObject*>(Form))
        QObject::connect(formObject, &QObject::destroyed, [created] { delete created; });
    return created;
}

void TFileSearch::ReLoadOrginal(TComponent* Form) {
    // Nothing happens for a null form or for a form that has no "TranslatedObject1".
    auto* trs = Form ? dynamic_cast<TFormTrsObject*>(Form->FindComponent(QStringLiteral("TranslatedObject1")))
                     : nullptr;
    if (!trs)
        return;
    // Last change first: a caption cut to its label after it was translated goes back in two steps.
    for (auto it = trs->TranslatedList.rbegin(); it != trs->TranslatedList.rend(); ++it) {
        const RTranslatedObject& rec = *it;
        QObject* o = rec.RefObject.data();
        // Objects destroyed since recording have a cleared QPointer and are skipped.
        if (!o)
            continue;
        if (rec.RefIsStrings) {
            if (const std::optional<TItems> items = ItemsOf(o)) {
                const int index = items->Current();
                for (int i = 0; i < items->Count(); ++i)
                    if (items->Text(i) == rec.RefNewValue) {
                        items->SetText(i, rec.RefPropValue);
                        break;
                    }
                items->SetCurrent(index);
            }
        } else if (rec.RefNode) {
            auto* tree = qobject_cast<QTreeWidget*>(o);
            // The node pointer is only compared, never read, until it is found in the live tree,
            // so a removed node is left alone.
            if (tree && FindNode(tree->invisibleRootItem(), rec.RefNode))
                rec.RefNode->setText(0, rec.RefPropValue);
        } else if (auto* bar = qobject_cast<QStatusBar*>(o); bar && rec.RefPropInfo == StatusMessageProperty) {
            bar->showMessage(rec.RefPropValue);
        } else {
            o->setProperty(rec.RefPropInfo.constData(), rec.RefPropValue);
        }
    }
}

void TFileSearch::SetFontsNameCharset(QObject* Object) {
    // No font change is made for the Turkish file or for a blank LngFontName. Only widgets get the
    // new family.
    if (IsTurkishFile() || LngFontName.trimmed().isEmpty())
        return;
    if (auto* w = qobject_cast<QWidget*>(Object)) {
        QFont font = w->font();
        font.setFamily(LngFontName);
        w->setFont(font);
    }
}

ITranslate& TFileSearch::SetTransleteFile(const QString& FileName) {
    SetFilename(FileName);
    return *this;
}

ITranslate& TFileSearch::ToOrginal(TComponent* Form) {
    ReLoadOrginal(Form);
    return *this;
}

ITranslate& TFileSearch::Translate(TComponent* Control, bool BackupOriginal) {
    DilDosyasiYukle(Control, BackupOriginal);
    return *this;
}

// The key is the QzLangStrEncode form of the text. When there is no translation, the decoded
// source text is returned.
QString TFileSearch::Translate(const QString& Text) {
    const QString found = Find(TStr::QzLangStrEncode(Text), true);
    return found.isEmpty() ? TStr::QzLangStrDecode(Text) : TStr::QzLangStrDecode(found);
}
