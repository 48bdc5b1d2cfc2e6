// Each module's process-wide records are changed only by their owners. A
// record is an object declared `extern` (and not const) in a header of src/;
// its owner's files are that header and the .cpp file that defines it. Any
// other file of src/ that assigns one of its fields is named here with its
// line: it should call one of the owner's functions instead.
//
// The scan is textual. It sees, after comments and literals are blanked out,
// a record's name followed by fields, indices and arrows (`MeshEdit.HeldFace[0]`,
// `Drags.OrbitDrag.Active`), and counts as a write:
//   - an assignment or compound assignment after it, or ++ / -- on either side;
//   - a container member that changes it (`ObjectFiles.LoadProblem.clear()`);
//   - the destination of memcpy, memmove, memset, fill or fill_n, and either
//     side of swap or the first argument of exchange;
//   - its address bound to a pointer (`T* p = &Record.Field`), or the field
//     bound to a non-const reference or pointer (`T& r = Record.Field`,
//     `for (T& x : Record.Field)`, an array field decaying to `T* p`).
// The record types are read from the struct definitions of src/'s headers, so
// that a write through a pointer field (`SceneMesh.Vertices[i] = v`,
// `Layout.FrameBuffer[i] = c`, `memset(Layout.PickBuffer, ...)`) counts as a
// write of the buffer it points at, not of the record: the buffers are filled
// by their producers by design. Re-pointing the field (`SceneMesh.Vertices =
// p`) is a write. A record whose `extern` line says "filled in place" is
// storage that its writers fill directly (the maps) and is not checked. A
// record whose `extern` line says "one unit in several files" belongs to a
// unit split into several .cpp files around a private header: every file of
// src/ that includes that header is one of its owner's files.
//
//   - a whole argument to a function of src/ (declared in a header or in the
//     same file) whose parameter there is a non-const reference, or a
//     pointer to non-const given an array field or an address
//     (`TransformVectors(points, Record.ArrayField, ...)`).
//
// Not seen: arguments to functions declared outside src/ (the standard
// library's algorithms, `std::copy`'s destination among them) other than the
// memory functions above; an argument that is an expression around the field
// (`Modify(Record.Array + 1)`); a call through a function pointer or a
// member function; writes through an alias kept from an owner's function that
// hands out a pointer or reference; a record named through a macro or a
// `using`; a field of a struct type the headers do not define (it counts as a
// plain field, so that a write into it is reported rather than missed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with comments, string and character literals turned into blanks
// (line breaks kept, so that offsets and line numbers stay).
std::string CodeOnly(const std::string& text) {
    std::string code = text;
    const size_t n = text.size();
    size_t i = 0;
    const auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < n; ++k) {
            if (code[k] != '\n') code[k] = ' ';
        }
    };
    while (i < n) {
        const char c = text[i];
        size_t end = i;
        if (text.compare(i, 2, "//") == 0) {
            end = text.find('\n', i);
            if (end == std::string::npos) end = n;
        } else if (text.compare(i, 2, "/*") == 0) {
            end = text.find("*/", i + 2);
            end = end == std::string::npos ? n : end + 2;
        } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            const size_t open = text.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            end = text.find(close, open);
            end = end == std::string::npos ? n : end + close.size();
        } else if (c == '"' || (c == '\'' && !(i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1]))))) {
            // A quote after a digit or letter is a digit separator (1'000).
            end = i + 1;
            while (end < n && text[end] != c && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
            end = std::min(n, end + 1);
        } else {
            ++i;
            continue;
        }
        blank(i, end);
        i = end;
    }
    return code;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The identifier that starts at i, or "".
std::string WordAt(const std::string& code, size_t i) {
    size_t end = i;
    while (end < code.size() && IsWordChar(code[end])) ++end;
    return code.substr(i, end - i);
}

size_t SkipBlanks(const std::string& code, size_t i) {
    while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
    return i;
}

// The position of the last character before i that is not blank, or npos.
size_t BackOverBlanks(const std::string& code, size_t i) {
    while (i > 0) {
        --i;
        if (!std::isspace(static_cast<unsigned char>(code[i]))) return i;
    }
    return std::string::npos;
}

// The identifier that ends at i (inclusive), and where it starts.
std::string WordEndingAt(const std::string& code, size_t i, size_t& start) {
    start = i + 1;
    while (start > 0 && IsWordChar(code[start - 1])) --start;
    return code.substr(start, i + 1 - start);
}

int LineOf(const std::string& code, size_t offset) {
    return 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

struct Field {
    std::string Type;  // the last word of its type ("OrbitDragRecord", "uint16_t", "vector")
    bool Pointer = false;
    bool Array = false;
};
using StructFields = std::map<std::string, Field>;

// The data members of every struct and class defined in code (one level:
// the members of nested definitions go to their own names).
void ReadStructs(const std::string& code, std::map<std::string, StructFields>& structs) {
    static const std::regex head(R"(\b(struct|class)\s+(\w+)\s*(final\s*)?(:[^{;]*)?\{)");
    for (std::sregex_iterator it(code.begin(), code.end(), head), done; it != done; ++it) {
        const std::string name = (*it)[2].str();
        size_t i = static_cast<size_t>(it->position() + it->length());
        StructFields& fields = structs[name];
        int depth = 0;     // of braces, brackets and parentheses within the body
        int skipping = 0;  // > 0 inside a nested struct's or a member function's body
        std::string statement;
        static const std::regex bodyHead(R"((\b(struct|class|union|enum)\b|\)\s*(const\s*)?(noexcept\s*)?$))");
        for (; i < code.size(); ++i) {
            const char c = code[i];
            if (skipping > 0) {
                if (c == '{') ++skipping;
                if (c == '}' && --skipping == 0) statement.clear();
                continue;
            }
            if (depth == 0 && c == '{' && std::regex_search(statement, bodyHead)) {
                skipping = 1;
                continue;
            }
            if (c == '{' || c == '(' || c == '[') ++depth;
            if (c == '}' || c == ')' || c == ']') {
                if (depth == 0) break;
                --depth;
            }
            if (depth == 0 && c == ';') {
                // "Type* A = x, B[2] = {}" without its initialisers, split at its commas.
                std::string declaration;
                int nest = 0;
                bool initialiser = false;
                std::vector<std::string> parts(1);
                for (const char d : statement) {
                    if (d == '(' || d == '{' || d == '[' || d == '<') ++nest;
                    if (d == ')' || d == '}' || d == ']' || d == '>') --nest;
                    if (nest == 0 && d == '=') initialiser = true;
                    if (nest == 0 && d == ',') {
                        parts.emplace_back();
                        initialiser = false;
                        continue;
                    }
                    if (!initialiser) parts.back() += d;
                }
                const bool skip = statement.find('(') != std::string::npos &&
                                  statement.find('(') < statement.find('=');  // a function
                std::string type;
                for (size_t p = 0; p < parts.size() && !skip; ++p) {
                    const std::string& part = parts[p];
                    static const std::regex last(R"(([*&]*)\s*(\w+)\s*(\[[^\]]*\]\s*)*(:\s*\d+\s*)?$)");
                    std::smatch m;
                    if (!std::regex_search(part, m, last)) continue;
                    if (p == 0) {
                        static const std::regex typeWord(R"((\w+)\s*(<[^;]*>)?\s*[*&]*\s*$)");
                        std::smatch t;
                        const std::string before = part.substr(0, static_cast<size_t>(m.position(0)));
                        if (!std::regex_search(before, t, typeWord)) continue;
                        type = t[1].str();
                        if (type == "static" || type == "using" || type == "typedef" || type == "friend") break;
                    }
                    Field field;
                    field.Type = type;
                    field.Pointer = m[1].str().find('*') != std::string::npos ||
                                    (p == 0 && part.substr(0, static_cast<size_t>(m.position(0))).find('*') !=
                                                   std::string::npos);
                    field.Array = m[3].matched;
                    fields[m[2].str()] = field;
                }
                statement.clear();
            } else {
                statement += c;
            }
        }
    }
}

struct Record {
    std::string Type;
    bool Array = false;       // the object itself is an array (extern T Name[N])
    bool InPlace = false;     // its extern line says "filled in place"
    bool SplitUnit = false;   // its extern line says "one unit in several files"
    std::string Header;       // src/... of the extern declaration
    std::string Definition;   // src/... of the .cpp that defines it, or ""
};

// Which parameters of a function may change what they are given: 'r' a
// non-const reference, 'p' a pointer (or array) to non-const, '-' neither.
// Overloads add up: a position that may change in one of them counts.
using WritableParameters = std::map<std::string, std::string>;

// The functions declared or defined in code ("Type Name(parameters)").
void ReadFunctions(const std::string& code, WritableParameters& functions) {
    static const std::regex head(R"(([\w>*&]+)\s+[*&]*\s*(\w+)\s*\(([^()]*)\)\s*(const\s*)?(noexcept\s*)?(;|\{|->|=))");
    static const std::set<std::string> notTypes = {"return", "else", "case", "new", "delete", "throw", "sizeof",
                                                   "co_return", "goto", "do", "typedef", "using"};
    for (std::sregex_iterator it(code.begin(), code.end(), head), done; it != done; ++it) {
        if (notTypes.count((*it)[1].str()) != 0) continue;
        const std::string parameters = (*it)[3].str();
        std::string kinds;
        std::string parameter;
        int nest = 0;
        const auto add = [&]() {
            std::string p = parameter.substr(0, parameter.find('='));
            static const std::regex constant(R"(\bconst\b)");
            const size_t star = p.find('*');
            const size_t amp = p.find('&');
            const bool constRef = std::regex_search(p.substr(0, amp == std::string::npos ? p.size() : amp), constant);
            const bool constPointee = std::regex_search(p.substr(0, star == std::string::npos ? p.size() : star), constant);
            char kind = '-';
            if (amp != std::string::npos && p.compare(amp, 2, "&&") != 0 && !constRef) {
                kind = 'r';
            } else if (star != std::string::npos && !constPointee) {
                kind = 'p';
            } else if (p.find('[') != std::string::npos && !std::regex_search(p, constant)) {
                kind = 'p';
            }
            kinds += kind;
            parameter.clear();
        };
        for (const char c : parameters) {
            if (c == '<' || c == '[') ++nest;
            if (c == '>' || c == ']') --nest;
            if (c == ',' && nest == 0) {
                add();
            } else {
                parameter += c;
            }
        }
        if (parameters.find_first_not_of(" \t\n") != std::string::npos) add();
        std::string& known = functions[(*it)[2].str()];
        if (known.size() < kinds.size()) known.resize(kinds.size(), '-');
        for (size_t k = 0; k < kinds.size(); ++k) {
            if (kinds[k] != '-') known[k] = kinds[k];
        }
    }
}

bool IsMutatingMember(const std::string& name) {
    static const std::set<std::string> members = {
        "assign", "push_back", "emplace_back", "pop_back", "clear", "resize", "insert", "emplace",
        "erase", "append", "swap", "reserve", "fill", "reset", "store", "exchange", "fetch_add",
        "fetch_sub", "fetch_or", "fetch_and", "shrink_to_fit", "replace"};
    return members.count(name) != 0;
}

// One line per write of a record outside its owner's files under root/src,
// each naming the file, its line and what it writes; and one for a record
// that no .cpp file defines.
std::vector<std::string> OwnershipViolations(const fs::path& root) {
    std::vector<std::string> found;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::map<std::string, std::string> texts, codes;
    for (const fs::path& file : files) {
        const std::string where = "src/" + fs::relative(file, root / "src").generic_string();
        texts[where] = ReadText(file);
        codes[where] = CodeOnly(texts[where]);
    }

    std::map<std::string, StructFields> structs;
    WritableParameters headerFunctions;
    std::map<std::string, Record> records;
    static const std::regex declaration(R"(\bextern\s+(?!const\b|constexpr\b|")([\w:]+(\s*<[^;>]*>)?)\s+(\w+)\s*((\[[^\]]*\]\s*)*);)");
    for (const auto& [where, code] : codes) {
        if (where.size() < 2 || where.compare(where.size() - 2, 2, ".h") != 0) continue;
        ReadStructs(code, structs);
        ReadFunctions(code, headerFunctions);
        for (std::sregex_iterator it(code.begin(), code.end(), declaration), done; it != done; ++it) {
            Record record;
            std::string type = (*it)[1].str();
            const size_t colon = type.rfind("::");
            record.Type = colon == std::string::npos ? type : type.substr(colon + 2);
            record.Array = !(*it)[4].str().empty();
            record.Header = where;
            const std::string& text = texts[where];
            const size_t lineStart = text.rfind('\n', static_cast<size_t>(it->position())) + 1;
            const size_t lineEnd = text.find('\n', static_cast<size_t>(it->position()));
            record.InPlace = text.substr(lineStart, lineEnd - lineStart).find("filled in place") != std::string::npos;
            record.SplitUnit =
                text.substr(lineStart, lineEnd - lineStart).find("one unit in several files") != std::string::npos;
            records[(*it)[3].str()] = record;
        }
    }
    // The definition: a line of a .cpp file that begins with a type and names the record.
    for (const auto& [where, code] : codes) {
        if (where.size() < 4 || where.compare(where.size() - 4, 4, ".cpp") != 0) continue;
        std::istringstream lines(code);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty() || std::isspace(static_cast<unsigned char>(line[0])) || line.rfind("extern", 0) == 0) continue;
            for (auto& [name, record] : records) {
                if (line.find(name) == std::string::npos) continue;
                const std::regex defines(R"(^(alignas\([^)]*\)\s*)?(static\s+|inline\s+)?[\w:]+(\s*<[^;>]*>)?\s+)" + name +
                                         R"(\s*(\[[^\]]*\]\s*)*(=|\{|;))");
                if (std::regex_search(line, defines)) record.Definition = where;
            }
        }
    }
    for (const auto& [name, record] : records) {
        if (record.Definition.empty()) found.push_back(record.Header + ": " + name + " is defined in no .cpp file of src/");
    }

    for (const auto& [where, code] : codes) {
        WritableParameters functions = headerFunctions;
        ReadFunctions(code, functions);  // the file's own helpers too
        for (size_t i = 0; i < code.size(); ++i) {
            if (!IsWordChar(code[i]) || (i > 0 && IsWordChar(code[i - 1]))) continue;
            const std::string word = WordAt(code, i);
            const size_t start = i;
            i += word.size() - 1;
            const auto recordAt = records.find(word);
            if (recordAt == records.end()) continue;
            const Record& record = recordAt->second;
            if (record.InPlace || where == record.Header || where == record.Definition) continue;
            if (record.SplitUnit &&
                texts[where].find("#include \"" + record.Header.substr(4) + "\"") != std::string::npos) {
                continue;
            }
            const size_t before = BackOverBlanks(code, start);
            if (before != std::string::npos && before > 0 &&
                (code[before] == '.' || (code[before] == '>' && code[before - 1] == '-') ||
                 (code[before] == ':' && code[before - 1] == ':'))) {
                continue;  // a member or a qualified name of the same spelling
            }
            // The path: .field, ->field and [index] steps, while they name the record's own storage.
            size_t at = start + word.size();
            std::string path = word;
            std::string type = record.Type;
            bool array = record.Array;
            bool pointer = false;  // the path ends at a pointer field
            bool through = false;  // it goes on into what a pointer field points at
            bool call = false;
            std::string member;
            while (true) {
                const size_t next = SkipBlanks(code, at);
                if (next >= code.size()) break;
                if (code[next] == '[') {
                    if (pointer) {
                        through = true;  // into the buffer a pointer field points at
                        break;
                    }
                    int depth = 0;
                    size_t k = next;
                    for (; k < code.size(); ++k) {
                        if (code[k] == '[') ++depth;
                        if (code[k] == ']' && --depth == 0) break;
                    }
                    path += "[]";
                    at = k + 1;
                    array = false;
                    continue;
                }
                const bool arrow = code.compare(next, 2, "->") == 0;
                if (code[next] != '.' && !arrow) {
                    if (code[next] == '(') call = true;
                    break;
                }
                if (pointer || (arrow && !array)) {
                    through = true;
                    break;
                }
                const size_t name = SkipBlanks(code, next + (arrow ? 2 : 1));
                const std::string step = WordAt(code, name);
                if (step.empty()) break;
                path += (arrow ? "->" : ".") + step;
                at = name + step.size();
                member = step;
                const auto fields = structs.find(type);
                const auto field = fields == structs.end() ? StructFields::const_iterator{} : fields->second.find(step);
                if (fields != structs.end() && field != fields->second.end()) {
                    type = field->second.Type;
                    pointer = field->second.Pointer;
                    array = field->second.Array;
                } else {
                    type.clear();
                    pointer = false;
                    array = false;
                }
            }
            std::string write;
            const size_t after = SkipBlanks(code, at);
            if (through) {
                // A write through a pointer field changes the buffer, not the record.
            } else if (call) {
                if (IsMutatingMember(member)) write = path + "()";
            } else {
                static const char* const operators[] = {"<<=", ">>=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=",
                                                        "++", "--"};
                for (const char* op : operators) {
                    if (code.compare(after, std::char_traits<char>::length(op), op) == 0) {
                        write = path + " " + op;
                        break;
                    }
                }
                if (write.empty() && after < code.size() && code[after] == '=' &&
                    (after + 1 >= code.size() || code[after + 1] != '=')) {
                    write = path + " =";
                }
                if (write.empty() && before != std::string::npos && before > 0 &&
                    (code.compare(before - 1, 2, "++") == 0 || code.compare(before - 1, 2, "--") == 0)) {
                    write = code.substr(before - 1, 2) + path;
                }
            }
            if (write.empty() && !through && !call && before != std::string::npos) {
                // Bound to a non-const reference or pointer, or handed to a function that fills it.
                size_t mark = before;
                const bool address = code[mark] == '&' && !(mark > 0 && code[mark - 1] == '&');
                if (address) mark = BackOverBlanks(code, mark);
                const size_t next = SkipBlanks(code, at);
                if (mark != std::string::npos && (code[mark] == '(' || code[mark] == ',') && next < code.size() &&
                    (code[next] == ',' || code[next] == ')')) {
                    // A whole argument: which function, which position.
                    size_t open = mark;
                    int argument = 0;
                    for (int depth = 0; open != std::string::npos; --open) {
                        const char c = code[open];
                        if (c == ')' || c == ']' || c == '}') ++depth;
                        if ((c == '(' || c == '[' || c == '{') && depth-- == 0) break;
                        if (c == ',' && depth == 0) ++argument;
                        if (open == 0) {
                            open = std::string::npos;
                            break;
                        }
                    }
                    const size_t end = open == std::string::npos || code[open] != '(' ? std::string::npos
                                                                                      : BackOverBlanks(code, open);
                    size_t functionStart = 0;
                    const std::string function =
                        end == std::string::npos || !IsWordChar(code[end]) ? "" : WordEndingAt(code, end, functionStart);
                    static const std::set<std::string> fillers = {"memcpy", "memmove", "memset", "fill", "fill_n"};
                    const auto known = functions.find(function);
                    const char kind = known == functions.end() || static_cast<size_t>(argument) >= known->second.size()
                                          ? '-'
                                          : known->second[static_cast<size_t>(argument)];
                    if ((function == "swap" || (function == "exchange" && argument == 0)) && !address) {
                        write = function + "(" + path + ")";
                    } else if (fillers.count(function) != 0 && argument == 0 && (address || !pointer)) {
                        // A pointer field as the destination: the buffer is filled, not the record.
                        write = function + "(" + (address ? "&" : "") + path + ", ...)";
                    } else if ((kind == 'r' && !address) || (kind == 'p' && (address || array))) {
                        write = function + "(" + (address ? "&" : "") + path + ")";
                    }
                } else if (mark != std::string::npos &&
                           (code[mark] == '=' || (code[mark] == ':' && !(mark > 0 && code[mark - 1] == ':'))) &&
                           !(mark > 0 && std::string("=!<>+-*/%&|^").find(code[mark - 1]) != std::string::npos)) {
                    // "T& name = path", "T* name = &path", "for (T& name : path)".
                    const size_t nameEnd = BackOverBlanks(code, mark);
                    size_t nameStart = 0;
                    if (nameEnd != std::string::npos && IsWordChar(code[nameEnd])) {
                        WordEndingAt(code, nameEnd, nameStart);
                        const size_t sigil = BackOverBlanks(code, nameStart);
                        if (sigil != std::string::npos && (code[sigil] == '&' || code[sigil] == '*')) {
                            size_t from = code.find_last_of(";{}(", sigil);
                            from = from == std::string::npos ? 0 : from + 1;
                            static const std::regex constant(R"(\bconst\b)");
                            const std::string head = code.substr(from, sigil - from);
                            const bool bound = code[sigil] == '&' ? !address : (address || array);
                            if (bound && !std::regex_search(head, constant)) {
                                write = std::string(code[sigil] == '&' ? "reference" : "pointer") + " to " +
                                        (address ? "&" : "") + path;
                            }
                        }
                    }
                }
            }
            if (!write.empty()) {
                found.push_back(where + ":" + std::to_string(LineOf(code, start)) + ": " + write + " outside " +
                                record.Header +
                                (record.Definition.empty() ? std::string() : " and " + record.Definition));
            }
        }
    }
    return found;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(Ownership, EveryRecordIsChangedOnlyByItsOwner) {
    const std::vector<std::string> found = OwnershipViolations(QUORVANE_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << Joined(found);
}

// The check itself: a small tree with one write of each kind it sees, and the
// reads and buffer writes it must let pass.
TEST(Ownership, EachWriteIsNamedWithItsFileAndLine) {
    const fs::path root = fs::path(testing::TempDir()) / ("quorvane-ownership-" + std::to_string(getpid()));
    fs::remove_all(root);
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    };
    write("src/model/Edit.h",
          "#pragma once\n"
          "struct Point { int x, y; };\n"
          "struct EditRecord {\n"
          "    int Held = 0, Count[2] = {};\n"
          "    Point Start;\n"
          "    float* Buffer = nullptr;\n"
          "    std::string Name;\n"
          "};\n"
          "extern EditRecord Edit;\n"
          "extern const int Fixed;\n"
          "extern unsigned Pixels[64];  // filled in place by the drawing\n"
          "extern int Lost;\n"
          "inline void Release() { Edit.Held = 0; }\n"
          "void Project(const float* from, int* out, int n = 2);\n"
          "void Take(int& held, const Point& at);\n"
          "bool Look(const int* counts, int held, const Point& at, float* into);\n");
    write("src/model/Edit.cpp", "EditRecord Edit;\nunsigned Pixels[64] = {};\nvoid Hold(int h) { Edit.Held = h; }\n");
    write("src/app/Window.cpp",
          "void Press() {\n"
          "    Edit.Held = 1;  // Edit.Count[0] = 2 in a comment\n"
          "    const char* s = \"Edit.Held = 3\";\n"
          "    Edit.Start.x += 4;\n"
          "    ++Edit.Count[1];\n"
          "    Edit.Count[0]--;\n"
          "    Edit.Buffer[3] = 1.0f;\n"
          "    std::memset(Edit.Buffer, 0, 4);\n"
          "    Edit.Buffer = nullptr;\n"
          "    std::memcpy(&Edit.Start, &other, sizeof(Point));\n"
          "    Point& start = Edit.Start;\n"
          "    const Point& seen = Edit.Start;\n"
          "    int* counts = Edit.Count;\n"
          "    for (int& c : Edit.Count) c = 0;\n"
          "    Edit.Name.clear();\n"
          "    if (Edit.Held == 1 && Edit.Count[0] <= 2 && Edit.Name.size() != 0) Pixels[3] = 7;\n"
          "    Other.Edit.Held = 5;\n"
          "    Edit\n"
          "        .Held = 6;\n"
          "    Project(Edit.Buffer, Edit.Count);\n"
          "    Take(Edit.Held, Edit.Start);\n"
          "    Look(Edit.Count, Edit.Held, Edit.Start, Edit.Buffer);\n"
          "    Project(nullptr, &Edit.Start.x, Edit.Held);\n"
          "}\n");
    // A unit split around a private header: its files that include the
    // header may change its record, any other file may not.
    write("src/back/Shared.h", "#pragma once\nextern int Split;  // one unit in several files\n");
    write("src/back/Unit.cpp", "#include \"back/Shared.h\"\nint Split = 0;\n");
    write("src/back/Part.cpp", "#include \"back/Shared.h\"\nvoid Show() { Split = 1; }\n");
    write("src/app/Window2.cpp", "void Show() {\n    Split = 2;\n}\n");
    const std::vector<std::string> found = OwnershipViolations(root);
    const std::string owner = " outside src/model/Edit.h and src/model/Edit.cpp";
    const std::vector<std::string> expected = {
        "src/model/Edit.h: Lost is defined in no .cpp file of src/",
        "src/app/Window.cpp:2: Edit.Held =" + owner,
        "src/app/Window.cpp:4: Edit.Start.x +=" + owner,
        "src/app/Window.cpp:5: ++Edit.Count[]" + owner,
        "src/app/Window.cpp:6: Edit.Count[] --" + owner,
        "src/app/Window.cpp:9: Edit.Buffer =" + owner,
        "src/app/Window.cpp:10: memcpy(&Edit.Start, ...)" + owner,
        "src/app/Window.cpp:11: reference to Edit.Start" + owner,
        "src/app/Window.cpp:13: pointer to Edit.Count" + owner,
        "src/app/Window.cpp:14: reference to Edit.Count" + owner,
        "src/app/Window.cpp:15: Edit.Name.clear()" + owner,
        "src/app/Window.cpp:18: Edit.Held =" + owner,
        "src/app/Window.cpp:20: Project(Edit.Count)" + owner,
        "src/app/Window.cpp:21: Take(Edit.Held)" + owner,
        "src/app/Window.cpp:23: Project(&Edit.Start.x)" + owner,
        "src/app/Window2.cpp:2: Split = outside src/back/Shared.h and src/back/Unit.cpp",
    };
    EXPECT_EQ(Joined(found), Joined(expected));
    fs::remove_all(root);
}

}  // namespace
