#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A barcode control (libzint): the code drawn in black on white, scaled to the control.
class TQzBarCode : public QWidget {
public:
    explicit TQzBarCode(QWidget* AParent = nullptr);

    // A libzint symbology (BARCODE_CODE128 after construction).
    int Symbology() const { return FSymbology; }
    void SetSymbology(int AValue);
    const QString& Code() const { return FCode; }
    void SetCode(const QString& AValue);
    // The encoder's message when the code could not be encoded, else "".
    const QString& ErrorText() const { return FErrorText; }
    // The symbol at the encoder's own size; null when there is no code or it could not be encoded.
    const QImage& Symbol() const { return FSymbol; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void Encode();

    int FSymbology;
    QString FCode;
    QString FErrorText;
    QImage FSymbol;
};
