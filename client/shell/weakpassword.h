#pragma once
// Passwords too easy to guess: refused by the registration and the password change.
#include <QString>

namespace tandrel {

// The list as one text of comma-separated entries.
QString weakPasswordList();

// True when the password occurs anywhere inside the list's text, so pieces of an entry (and pieces
// spanning a comma) count as weak too. An empty password is not weak: emptiness has its own check.
bool isWeakPassword(const QString& password);

} // namespace tandrel
