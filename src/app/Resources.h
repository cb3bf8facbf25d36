#pragma once

class QImage;
class QString;

// Registers the bundled fonts the first time a window needs them: the status
// texts only appear after the first move and the About box on demand, so
// the first paint goes without.
void RegisterBundledFonts();

// A picture from the resources. A 32-bit top-down bitmap stored uncompressed
// is shown where it lies, neither decoded nor copied, on a little-endian
// machine, and copied once with its bytes in order on a big-endian one;
// anything else is read as usual.
QImage ResourceImage(const QString &path);
