#include "platform/com/registrar.h"

#include <cstring>

#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"

namespace ATL {

namespace {

enum KeyFlag { kPlain, kForceRemove, kNoRemove, kDelete };

struct Value {
  std::u16string name;
  DWORD type = REG_SZ;
  std::vector<BYTE> data;
};

struct Key {
  KeyFlag flag = kPlain;
  std::u16string name;
  bool hasDefault = false;
  Value defaultValue;
  std::vector<Value> values;
  std::vector<Key> children;
};

struct Root {
  HKEY hive;
  std::vector<Key> children;
};

struct Token {
  std::u16string text;
  bool quoted = false;
};

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool Is(const Token& t, const char16_t* word) {
  return !t.quoted && KtwEqualNoCase(t.text, word);
}

bool Expand(std::u16string_view script, const std::vector<std::pair<std::u16string, std::u16string>>& map,
            std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != u'%') {
      out->push_back(script[i]);
      continue;
    }
    size_t end = script.find(u'%', i + 1);
    if (end == std::u16string_view::npos) return false;
    std::u16string_view name = script.substr(i + 1, end - i - 1);
    if (name.empty()) {
      out->push_back(u'%');
    } else {
      const std::u16string* found = nullptr;
      for (const auto& entry : map)
        if (KtwEqualNoCase(entry.first, name)) found = &entry.second;
      if (!found) return false;
      out->append(*found);
    }
    i = end;
  }
  return true;
}

bool Tokenize(const std::u16string& text, std::vector<Token>* tokens) {
  size_t i = 0;
  while (i < text.size()) {
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    Token token;
    if (text[i] == u'\'') {
      token.quoted = true;
      ++i;
      for (;;) {
        if (i >= text.size()) return false;  // unterminated quote
        if (text[i] == u'\'') {
          if (i + 1 < text.size() && text[i + 1] == u'\'') {
            token.text.push_back(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        token.text.push_back(text[i++]);
      }
    } else if (text[i] == u'=') {
      token.text = u"=";
      ++i;
    } else {
      while (i < text.size() && !IsSpace(text[i]) && text[i] != u'=' && text[i] != u'\'')
        token.text.push_back(text[i++]);
    }
    // "}}" or "{{" written without spaces are one brace each.
    if (!token.quoted && token.text.size() > 1 &&
        token.text.find_first_not_of(u"{}") == std::u16string::npos) {
      for (char16_t brace : token.text) tokens->push_back(Token{std::u16string(1, brace), false});
      continue;
    }
    tokens->push_back(std::move(token));
  }
  return true;
}

bool ParseNumber(const std::u16string& text, DWORD* out) {
  if (text.empty()) return false;
  unsigned long long value = 0;
  size_t i = 0;
  int base = 10;
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    i = 2;
  }
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    int digit = c >= u'0' && c <= u'9'                 ? c - u'0'
                : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
                : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                       : -1;
    if (digit < 0) return false;
    value = value * base + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<DWORD>(value);
  return true;
}

void AppendText(const std::u16string& text, std::vector<BYTE>* data) {
  size_t at = data->size();
  data->resize(at + (text.size() + 1) * sizeof(char16_t));
  std::memcpy(data->data() + at, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

  bool Script(std::vector<Root>* roots) {
    while (m_pos < m_tokens.size()) {
      Root root;
      if (!Hive(Next(), &root.hive)) return false;
      if (!Block(&root.children, nullptr)) return false;
      roots->push_back(std::move(root));
    }
    return true;
  }

 private:
  const Token* Peek() const { return m_pos < m_tokens.size() ? &m_tokens[m_pos] : nullptr; }
  const Token* Next() { return m_pos < m_tokens.size() ? &m_tokens[m_pos++] : nullptr; }
  bool Expect(const char16_t* word) {
    const Token* t = Next();
    return t && Is(*t, word);
  }

  static bool Hive(const Token* t, HKEY* hive) {
    if (!t || t->quoted) return false;
    struct Name {
      const char16_t* shortName;
      const char16_t* longName;
      HKEY hive;
    };
    const Name names[] = {
        {u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {u"HKU", u"HKEY_USERS", HKEY_USERS},
        {u"HKCC", u"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    };
    for (const Name& n : names) {
      if (Is(*t, n.shortName) || Is(*t, n.longName)) {
        *hive = n.hive;
        return true;
      }
    }
    return false;
  }

  // "{ entries }"; `owner` receives the named values (null at a root).
  bool Block(std::vector<Key>* children, Key* owner) {
    if (!Expect(u"{")) return false;
    // Nesting is bounded so a malformed script cannot exhaust the stack.
    if (++m_depth > kMaxDepth) return false;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{m_depth};
    for (;;) {
      const Token* t = Peek();
      if (!t) return false;
      if (Is(*t, u"}")) {
        ++m_pos;
        return true;
      }
      if (Is(*t, u"val")) {
        ++m_pos;
        if (!owner) return false;
        Value value;
        const Token* name = Next();
        if (!name || Is(*name, u"=") || Is(*name, u"{") || Is(*name, u"}")) return false;
        value.name = name->text;
        if (!Expect(u"=") || !TypedValue(&value)) return false;
        owner->values.push_back(std::move(value));
        continue;
      }
      Key key;
      if (!KeyEntry(&key)) return false;
      children->push_back(std::move(key));
    }
  }

  bool KeyEntry(Key* key) {
    const Token* t = Next();
    if (!t) return false;
    if (Is(*t, u"ForceRemove"))
      key->flag = kForceRemove;
    else if (Is(*t, u"NoRemove"))
      key->flag = kNoRemove;
    else if (Is(*t, u"Delete"))
      key->flag = kDelete;
    if (key->flag != kPlain) t = Next();
    if (!t || Is(*t, u"=") || Is(*t, u"{") || Is(*t, u"}") || t->text.empty()) return false;
    key->name = t->text;
    const Token* after = Peek();
    if (after && Is(*after, u"=")) {
      ++m_pos;
      key->hasDefault = true;
      if (!TypedValue(&key->defaultValue)) return false;
      after = Peek();
    }
    if (after && Is(*after, u"{")) return Block(&key->children, key);
    return true;
  }

  bool TypedValue(Value* value) {
    const Token* type = Next();
    const Token* data = Next();
    if (!type || !data || type->quoted) return false;
    if (Is(*type, u"s") || Is(*type, u"e")) {
      if (!data->quoted) return false;
      value->type = Is(*type, u"s") ? REG_SZ : REG_EXPAND_SZ;
      AppendText(data->text, &value->data);
      return true;
    }
    if (Is(*type, u"d")) {
      DWORD number = 0;
      if (!ParseNumber(data->text, &number)) return false;
      value->type = REG_DWORD;
      value->data.resize(sizeof(number));
      std::memcpy(value->data.data(), &number, sizeof(number));
      return true;
    }
    if (Is(*type, u"b")) {
      if (data->text.size() % 2) return false;
      value->type = REG_BINARY;
      for (size_t i = 0; i < data->text.size(); i += 2) {
        DWORD byte = 0;
        if (!ParseNumber(u"0x" + data->text.substr(i, 2), &byte)) return false;
        value->data.push_back(static_cast<BYTE>(byte));
      }
      return true;
    }
    if (Is(*type, u"m")) {
      if (!data->quoted) return false;
      value->type = REG_MULTI_SZ;
      std::u16string part;
      const std::u16string& s = data->text;
      for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || (s[i] == u'\\' && i + 1 < s.size() && s[i + 1] == u'0')) {
          AppendText(part, &value->data);
          part.clear();
          ++i;
        } else {
          part.push_back(s[i]);
        }
      }
      value->data.push_back(0);
      value->data.push_back(0);
      return true;
    }
    return false;
  }

  static constexpr int kMaxDepth = 64;
  std::vector<Token> m_tokens;
  size_t m_pos = 0;
  int m_depth = 0;
};

HRESULT FromStatus(LSTATUS status) {
  return HRESULT_FROM_WIN32(static_cast<ULONG>(status));
}

bool Missing(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

LSTATUS SetValue(HKEY key, const Value& value, bool isDefault) {
  return RegSetValueExW(key, isDefault ? nullptr : value.name.c_str(), 0, value.type, value.data.data(),
                        static_cast<DWORD>(value.data.size()));
}

HRESULT RegisterKey(HKEY parent, const Key& key) {
  if (key.flag == kDelete) {
    LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
    return status == ERROR_SUCCESS || Missing(status) ? S_OK : FromStatus(status);
  }
  if (key.flag == kForceRemove) {
    LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
    if (status != ERROR_SUCCESS && !Missing(status)) return FromStatus(status);
  }
  HKEY handle = nullptr;
  LSTATUS status = RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  HRESULT hr = S_OK;
  if (key.hasDefault) {
    status = SetValue(handle, key.defaultValue, true);
    if (status != ERROR_SUCCESS) hr = FromStatus(status);
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i) {
    status = SetValue(handle, key.values[i], false);
    if (status != ERROR_SUCCESS) hr = FromStatus(status);
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < key.children.size(); ++i) hr = RegisterKey(handle, key.children[i]);
  RegCloseKey(handle);
  return hr;
}

HRESULT UnregisterKey(HKEY parent, const Key& key) {
  if (key.flag == kDelete) return S_OK;
  if (key.flag == kForceRemove) {
    LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
    return status == ERROR_SUCCESS || Missing(status) ? S_OK : FromStatus(status);
  }
  HKEY handle = nullptr;
  LSTATUS status = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_READ | KEY_WRITE, &handle);
  if (Missing(status)) return S_OK;
  if (status != ERROR_SUCCESS) return FromStatus(status);
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < key.children.size(); ++i)
    hr = UnregisterKey(handle, key.children[i]);
  for (size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i) {
    status = RegDeleteValueW(handle, key.values[i].name.c_str());
    if (status != ERROR_SUCCESS && !Missing(status)) hr = FromStatus(status);
  }
  RegCloseKey(handle);
  if (FAILED(hr) || key.flag == kNoRemove) return hr;
  // A key that still has subkeys the script does not name belongs to someone else as well.
  status = RegDeleteKeyW(parent, key.name.c_str());
  if (status == ERROR_SUCCESS || Missing(status) || status == ERROR_ACCESS_DENIED) return S_OK;
  return FromStatus(status);
}

}  // namespace

HRESULT CRegObject::AddReplacement(LPCOLESTR key, LPCOLESTR item) {
  if (!key || !item || !*key) return E_INVALIDARG;
  for (auto& entry : m_replacements) {
    if (KtwEqualNoCase(entry.first, key)) {
      entry.second = item;
      return S_OK;
    }
  }
  m_replacements.emplace_back(key, item);
  return S_OK;
}

HRESULT CRegObject::ClearReplacements() {
  m_replacements.clear();
  return S_OK;
}

HRESULT CRegObject::Run(LPCOLESTR script, bool bRegister) {
  if (!script) return E_INVALIDARG;
  std::u16string expanded;
  std::vector<Token> tokens;
  if (!Expand(script, m_replacements, &expanded) || !Tokenize(expanded, &tokens)) return DISP_E_EXCEPTION;
  std::vector<Root> roots;
  Parser parser(std::move(tokens));
  if (!parser.Script(&roots)) return DISP_E_EXCEPTION;
  for (const Root& root : roots) {
    for (const Key& key : root.children) {
      HRESULT hr = bRegister ? RegisterKey(root.hive, key) : UnregisterKey(root.hive, key);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

}  // namespace ATL
