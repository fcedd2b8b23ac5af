// Which app a request asks for: the vexa its Host names as
// "<vexa>.localhost", with or without a port.
#pragma once

#include <optional>
#include <string_view>

namespace morva::apps {

// The vexa of "demo.localhost" or "demo.localhost:8080" (the suffix in any
// letter case, a final dot allowed); nothing for a host that names no
// vexa: another domain, an address, a bad port or a name no vexa can have.
// The vexa is a view into host.
std::optional<std::string_view> VexaOfHost(std::string_view host);

}  // namespace morva::apps
