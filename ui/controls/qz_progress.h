#pragma once

#include "platform/component.h"
#include "platform/event.h"
#include "ui/shell/ui_text.h"

#include <QImage>
#include <QWidget>

// The names are as the original has them: qzVertical fills from left to right, qzHorizontal from the
// bottom up.
enum class TOreiention { qzHorizontal = 0, qzVertical = 1 };
enum class TProgressBorder { bsNone, bsSingle };

// A self-drawn progress bar: two colours or two pictures, and a percentage text drawn inverted over
// both (XOR), so that it reads on either part.
class TQZProgress : public QWidget, public TComponent {
public:
    explicit TQZProgress(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);

    QString About() const { return QStringLiteral("s1.03"); }
    QString GetTanim() const { return QStringLiteral("QZProgress: resimli ve yazılı ilerleme çubuğu"); }

    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value);
    TColor ForeColor() const { return FForeColor; }
    void SetForeColor(TColor Value);
    TProgressBorder BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TProgressBorder Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    double Position() const { return FPosition; }
    // Ignored when equal or negative; kept only up to Max; repaints at once in every other case.
    void SetPosition(double Value);
    double Max() const { return FMax; }
    void SetMax(double Value);
    double Min() const { return FMin; }
    void SetMin(double Value);
    bool ShowText() const { return FShowText; }
    void SetShowText(bool Value);
    TOreiention Oriention() const { return FOriention; }
    void SetOriention(TOreiention Value);
    QString Statement() const { return FStatement; }
    void SetStatement(const QString& Value);
    bool ShowPosition() const { return FShowPosition; }
    void SetShowPosition(bool Value);
    const QImage& BackImage() const { return FBackImage; }
    void SetBackImage(const QImage& Value);
    const QImage& ForeImage() const { return FForeImage; }
    void SetForeImage(const QImage& Value);
    TEvent<void(TObject* Sender, QString& Text)> OnProgressChangeText;

    // The shown percentage: Position of Max, 0 when Max is not above 0.
    double Percent() const;
    int GetPosition() const;
    QString ProgressText();
    static QString FormatProgressText(const QString& Statement, bool ShowPosition, double Position,
                                      double Max, double Percent);
    // The bar as it is painted.
    QImage Picture();
    // How many paints have run (a direct repaint shows up at once).
    int PaintCount() const { return FPaintCount; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRect DrawBorder(QImage& Image) const;
    void DrawBar(QImage& Image, const QRect& R) const;
    void DrawText(QImage& Image);
    void Changed();

    TColor FBackColor = 0xFFFFFF;
    TColor FForeColor = 0xFF0000;
    TProgressBorder FBorderStyle = TProgressBorder::bsSingle;
    bool FCtl3D = true;
    double FPosition = 0;
    double FMax = 100;
    double FMin = 0;
    double FCurValue = 0;
    bool FShowText = true;
    TOreiention FOriention = TOreiention::qzVertical;
    QImage FBackImage;
    QImage FForeImage;
    QString FStatement;
    bool FShowPosition = false;
    int FPaintCount = 0;
};
