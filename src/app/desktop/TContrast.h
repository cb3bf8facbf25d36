#pragma once

#include <QObject>

// Whether the desktop asks for higher contrast, for the whole program: the
// cells draw from it, and the desktop's settings set it. Without a word from
// the desktop it stays off and nothing looks different.
class TContrast : public QObject
{
    Q_OBJECT

public:
    static TContrast &Instance();

    bool High() const { return FHigh; }
    void SetHigh(bool high);

signals:
    void Changed(bool high);

private:
    TContrast() = default;

    bool FHigh = false;
};
