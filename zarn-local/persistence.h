// The files zarn-local reads and writes: the state file (the whole state as
// one JSON document, replaced atomically), the key file and the catalogue.
#pragma once

#include <optional>
#include <string>

#include "auth.h"
#include "model.h"

namespace morva::zarnlocal {

std::string StateToText(const State& s);
Result<State> StateFromText(const std::string& text);

// Writes a temporary file beside the target, flushes it to disk and renames
// it over the target, so that a crash leaves the old or the new state.
morva::Error SaveStateFile(const std::string& path, const State& s);
// Removes the temporary files that runs ended before their rename left
// beside path ("<path>.tmp.<digits>"); no other file is touched.
void RemoveStaleTemporaries(const std::string& path);
// No value when the file does not exist yet.
Result<std::optional<State>> LoadStateFile(const std::string& path);

// A JSON object of access key -> secret key, at least one pair.
Result<KeyRing> LoadKeyFile(const std::string& path);
// {"flavors": [...], "regions": [...]} in the answers' member names;
// either list may be left out to keep the default.
morva::Error LoadCatalogFile(const std::string& path, State& s);

}  // namespace morva::zarnlocal
