#include "record_json.h"

#include <cctype>
#include <cstdio>
#include <limits>

namespace morva::zarnlocal {

namespace {

bool SameFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

morva::Error WrongKind(std::string_view name, const char* want) {
  return InvalidArgs("member \"" + std::string(name) + "\" must be " + want);
}

// Integers only: the tool's records have no fractional numbers, and a
// fraction or an out-of-range value fails the whole record.
template <class T>
morva::Error ReadInteger(const Json& object, std::string_view name, T& out, const char* want) {
  const Json* v = Member(object, name);
  if (!v || v->is_null()) return {};
  if (v->is_number_unsigned()) {
    auto n = v->get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<T>::max())) return WrongKind(name, want);
    out = static_cast<T>(n);
    return {};
  }
  if (v->is_number_integer()) {
    auto n = v->get<int64_t>();
    if (n < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (n > 0 && static_cast<uint64_t>(n) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
      return WrongKind(name, want);
    out = static_cast<T>(n);
    return {};
  }
  return WrongKind(name, want);
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// Date and time of day at the offset, then the fraction as given, then the zone.
std::string Format(Nanos t, int offsetMinutes, const std::string& fraction) {
  Nanos local = t + static_cast<Nanos>(offsetMinutes) * 60'000'000'000;
  int64_t secs = local / 1'000'000'000;
  if (local % 1'000'000'000 < 0) --secs;
  int64_t days = secs / 86400;
  int64_t rem = secs % 86400;
  if (rem < 0) rem += 86400, --days;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y),
                m, d, static_cast<long long>(rem / 3600), static_cast<long long>(rem / 60 % 60),
                static_cast<long long>(rem % 60));
  std::string out = buf + fraction;
  if (offsetMinutes == 0) return out + "Z";
  int off = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
  return out + buf;
}

int64_t FloorMod(int64_t a, int64_t b) {
  return ((a % b) + b) % b;
}

}  // namespace

Result<Json> ParseObject(std::string_view body) {
  if (body.empty()) return Json::object();
  Json v = Json::parse(body.begin(), body.end(), nullptr, false);
  if (v.is_discarded()) return InvalidArgs("the body is not valid JSON");
  if (v.is_null()) return Json::object();
  if (!v.is_object()) return InvalidArgs("the body must be a JSON object");
  return v;
}

const Json* Member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(std::string(name));
  if (it != object.end()) return &*it;
  for (auto i = object.begin(); i != object.end(); ++i) {
    if (SameFold(i.key(), name)) return &i.value();
  }
  return nullptr;
}

morva::Error ReadString(const Json& object, std::string_view name, std::string& out) {
  const Json* v = Member(object, name);
  if (!v || v->is_null()) return {};
  if (!v->is_string()) return WrongKind(name, "a string");
  out = v->get<std::string>();
  return {};
}

morva::Error ReadU32(const Json& object, std::string_view name, uint32_t& out) {
  return ReadInteger(object, name, out, "an unsigned 32-bit integer");
}

morva::Error ReadI32(const Json& object, std::string_view name, int32_t& out) {
  return ReadInteger(object, name, out, "a signed 32-bit integer");
}

morva::Error ReadU64(const Json& object, std::string_view name, uint64_t& out) {
  return ReadInteger(object, name, out, "an unsigned integer");
}

morva::Error ReadStrings(const Json& object, std::string_view name,
                         std::optional<std::vector<std::string>>& out) {
  const Json* v = Member(object, name);
  if (!v || v->is_null()) return {};
  if (!v->is_array()) return WrongKind(name, "a list of strings");
  std::vector<std::string> list;
  for (const auto& e : *v) {
    if (!e.is_string()) return WrongKind(name, "a list of strings");
    list.push_back(e.get<std::string>());
  }
  out = std::move(list);
  return {};
}

morva::Error ReadEnv(const Json& object, std::string_view name, EnvMap& out) {
  const Json* v = Member(object, name);
  if (!v || v->is_null()) return {};
  if (!v->is_object()) return WrongKind(name, "an object of variable lists");
  EnvMap env;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (it.value().is_null()) {
      env[it.key()];
      continue;
    }
    if (!it.value().is_array()) return WrongKind(name, "an object of variable lists");
    auto& list = env[it.key()];
    for (const auto& e : it.value()) {
      if (!e.is_object()) return WrongKind(name, "an object of variable lists");
      EnvVariable var;
      if (auto err = ReadString(e, "key", var.key)) return err;
      if (auto err = ReadString(e, "value", var.value)) return err;
      list.push_back(std::move(var));
    }
  }
  out = std::move(env);
  return {};
}

std::string FormatTime(Nanos t, int offsetMinutes, int fractionDigits) {
  int64_t frac = FloorMod(t, 1'000'000'000);
  std::string fraction;
  if (fractionDigits > 0 || (fractionDigits < 0 && frac != 0)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    fraction = buf;
  }
  if (fractionDigits < 0) {
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  } else if (fractionDigits > 0) {
    fraction.resize(static_cast<size_t>(fractionDigits) + 1, '0');
  }
  return Format(t, offsetMinutes, fraction);
}

std::string FormatTimeMillis(int64_t ms, int offsetMinutes) {
  char buf[8];
  std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(FloorMod(ms, 1000)));
  return Format((ms - FloorMod(ms, 1000)) * 1'000'000, offsetMinutes, buf);
}

Result<Nanos> ParseTime(std::string_view s) {
  auto bad = [&] { return InvalidArgs("not an RFC 3339 time: " + std::string(s)); };
  auto digits = [&](size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, se;
  if (!digits(0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' ||
      !digits(8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(11, 2, h) || s[13] != ':' ||
      !digits(14, 2, mi) || s[16] != ':' || !digits(17, 2, se))
    return bad();
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return bad();
  size_t pos = 19;
  Nanos frac = 0;
  if (s[pos] == '.') {
    Nanos scale = 100'000'000;
    size_t start = ++pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      frac += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start || pos - start > 9) return bad();
  }
  int offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z') && pos + 1 == s.size()) {
  } else if (pos + 6 == s.size() && (s[pos] == '+' || s[pos] == '-') && s[pos + 3] == ':') {
    int oh, om;
    if (!digits(pos + 1, 2, oh) || !digits(pos + 4, 2, om)) return bad();
    offset = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
  } else {
    return bad();
  }
  int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  int64_t secs = days * 86400 + h * 3600 + mi * 60 + se - offset * 60;
  // Nanoseconds in 64 bits reach from 1677 to 2262.
  constexpr int64_t kMaxSeconds = INT64_MAX / 1'000'000'000 - 1;
  if (secs < -kMaxSeconds || secs > kMaxSeconds) {
    return InvalidArgs("time out of range 1678 to 2261: " + std::string(s));
  }
  return secs * 1'000'000'000 + frac;
}

Json EnvToJson(const EnvMap& env) {
  Json out = Json::object();
  for (const auto& [region, vars] : env) {
    Json list = Json::array();
    for (const auto& v : vars) list.push_back(Json{{"key", v.key}, {"value", v.value}});
    out[region] = std::move(list);
  }
  return out;
}

}  // namespace morva::zarnlocal
