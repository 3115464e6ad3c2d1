// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own German texts: the buttons and labels of its dialogs and the key
// names it shows ("Strg+Umschalt+A").
#pragma once

class QCoreApplication;

namespace markwell {

// Installs Qt's German translations into `app`, whatever the system's
// language, since every other text of the program is German. False when
// they are not installed (Debian: qt6-translations-l10n); Qt then keeps its
// English texts.
bool installQtGermanTranslations(QCoreApplication& app);

} // namespace markwell
