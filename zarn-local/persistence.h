// The files zarn-local reads: the state file of the older form (the whole
// state as one JSON document), the key file and the catalogue; the text
// form of the state.
#pragma once

#include <optional>
#include <string>

#include "auth.h"
#include "model.h"

namespace morva::zarnlocal {

std::string StateToText(const State& s);
Result<State> StateFromText(const std::string& text);

// The name a file is made under before it is renamed to path:
// "<path>.tmp.<process id>".
std::string TemporaryName(const std::string& path);
// Removes the temporary files that runs ended before their rename left
// beside path ("<path>.tmp.<digits>", and the journal files of such a
// database, "-wal" and "-shm"); no other file is touched.
void RemoveStaleTemporaries(const std::string& path);
// A state file of the older form: the whole state as one JSON document.
Result<State> LoadStateFile(const std::string& path);

// A JSON object of access key -> secret key, at least one pair.
Result<KeyRing> LoadKeyFile(const std::string& path);
// {"flavors": [...], "regions": [...]} in the answers' member names;
// either list may be left out to keep the default.
morva::Error LoadCatalogFile(const std::string& path, State& s);

}  // namespace morva::zarnlocal
