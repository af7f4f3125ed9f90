/*
 * Reads NG filter files into Lists and tests chats against them. Each Lists is built whole, then
 * published as a shared_ptr to const under m_lock, so a global or local set is swapped in one
 * step. A Tester copies the applicable pointers once; for each chat it applies the replace rules,
 * lowers the text and sorts the command words only when a list needs them, then lets any include
 * entry override every exclude entry.
 */
#include "engine/CCommentFilter.h"

#include "engine/CommentCommand.h"
#include "engine/EngineSettings.h"
#include "foundation/CSectionFile.h"
#include "foundation/PathUtil.h"
#include "foundation/Regex.h"
#include "foundation/StringUtil.h"
#include "foundation/VideoId.h"

#include <algorithm>
#include <unordered_set>

namespace {

// One Replace line: the regular expression before the first tab and the format after it.
struct ReplaceRule {
    std::wstring pattern;
    std::wstring format;
};

// The words of a command, sorted, so that "every word of the entry" is one ordered walk.
template <typename Word> void SortWords(std::vector<Word>& words) {
    // std::includes needs sorted ranges; unique also drops repeated words, so an entry "red red"
    // means just "red".
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

std::vector<std::wstring> SortedWords(const std::wstring& command) {
    std::vector<std::wstring> words = SplitCommandWords(command);
    SortWords(words);
    return words;
}

// True when every word of the entry is among the command's words, both sorted: the command "big
// red shita" holds the entry "red shita" but not "red small". An empty entry never matches.
bool HoldsAll(const std::vector<std::wstring_view>& commandWords, const std::vector<std::wstring>& entryWords) {
    const auto less = [](std::wstring_view a, std::wstring_view b) { return a < b; };
    return !entryWords.empty() &&
           std::includes(commandWords.begin(), commandWords.end(), entryWords.begin(), entryWords.end(), less);
}

// Plain substring test; the caller lowers both sides, and empty lines never reach the lists.
bool ContainsAny(const std::wstring& loweredText, const std::vector<std::wstring>& loweredWords) {
    for (const std::wstring& word : loweredWords) {
        if (loweredText.find(word) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

bool HoldsAny(const std::vector<std::wstring_view>& commandWords,
              const std::vector<std::vector<std::wstring>>& entries) {
    for (const auto& entry : entries) {
        if (HoldsAll(commandWords, entry)) {
            return true;
        }
    }
    return false;
}

// The section names that AppendFilterEntry accepts.
const wchar_t* const kKinds[] = {filter_kind::kExcludeWord,    filter_kind::kExcludeId,   filter_kind::kExcludeCommand,
                                 filter_kind::kExcludeThread,  filter_kind::kIncludeWord, filter_kind::kIncludeId,
                                 filter_kind::kIncludeCommand, filter_kind::kReplaceWord, filter_kind::kReplaceCommand};

} // namespace

struct CCommentFilter::Lists {
    std::vector<std::wstring> excludeWords, includeWords; // lower-cased
    std::unordered_set<std::wstring> excludeIds, includeIds;
    std::vector<std::vector<std::wstring>> excludeCommands, includeCommands;
    std::unordered_set<int64_t> excludeThreads;
    std::vector<ReplaceRule> replaceWords, replaceCommands;

    bool HasExcludes() const {
        return !excludeWords.empty() || !excludeIds.empty() || !excludeCommands.empty() || !excludeThreads.empty();
    }
    bool HasCommandTests() const { return !excludeCommands.empty() || !includeCommands.empty(); }

    // Appends to what is already held, so LoadFilterFiles merges several files into one Lists.
    void Read(const std::wstring& path) {
        const CSectionFile file(path);
        auto lines = [&file](const wchar_t* kind) {
            std::vector<std::wstring> kept;
            for (std::wstring& line : file.ReadSectionLines(kind, true)) {
                // CRLF files leave a carriage return that would otherwise become part of the
                // entry.
                if (!line.empty() && line.back() == L'\r') {
                    line.pop_back();
                }
                if (!line.empty()) {
                    kept.push_back(std::move(line));
                }
            }
            return kept;
        };
        for (const std::wstring& word : lines(filter_kind::kExcludeWord)) {
            excludeWords.push_back(ToLower(word));
        }
        for (const std::wstring& word : lines(filter_kind::kIncludeWord)) {
            includeWords.push_back(ToLower(word));
        }
        // IDs are compared exactly, without lower-casing.
        for (std::wstring& id : lines(filter_kind::kExcludeId)) {
            excludeIds.insert(std::move(id));
        }
        for (std::wstring& id : lines(filter_kind::kIncludeId)) {
            includeIds.insert(std::move(id));
        }
        for (const std::wstring& command : lines(filter_kind::kExcludeCommand)) {
            if (auto words = SortedWords(command); !words.empty()) {
                excludeCommands.push_back(std::move(words));
            }
        }
        for (const std::wstring& command : lines(filter_kind::kIncludeCommand)) {
            if (auto words = SortedWords(command); !words.empty()) {
                includeCommands.push_back(std::move(words));
            }
        }
        for (const std::wstring& thread : lines(filter_kind::kExcludeThread)) {
            // std::stoll takes a leading number ("123abc" gives 123); a line with none, or out of
            // range, is dropped.
            try {
                excludeThreads.insert(std::stoll(thread));
            } catch (const std::exception&) {
            }
        }
        auto rules = [&lines](const wchar_t* kind, std::vector<ReplaceRule>& out) {
            for (const std::wstring& line : lines(kind)) {
                const size_t tab = line.find(L'\t');
                // A line without a tab, or with nothing before it, is dropped; an empty format
                // deletes each match.
                if (tab != std::wstring::npos && tab > 0) {
                    out.push_back({line.substr(0, tab), line.substr(tab + 1)});
                }
            }
        };
        rules(filter_kind::kReplaceWord, replaceWords);
        rules(filter_kind::kReplaceCommand, replaceCommands);
    }

    // Rules run in file order on the chat itself, each on the result of the one before.
    void Replace(ChatData& chat) const {
        for (const ReplaceRule& rule : replaceWords) {
            RegexReplace(chat.text, rule.pattern, rule.format);
        }
        for (const ReplaceRule& rule : replaceCommands) {
            RegexReplace(chat.mail, rule.pattern, rule.format);
        }
    }

    bool Includes(const ChatData& chat, const std::wstring& loweredText,
                  const std::vector<std::wstring_view>& words) const {
        return includeIds.count(chat.user_id) != 0 || ContainsAny(loweredText, includeWords) ||
               HoldsAny(words, includeCommands);
    }

    bool Excludes(const ChatData& chat, const std::wstring& loweredText,
                  const std::vector<std::wstring_view>& words) const {
        return excludeIds.count(chat.user_id) != 0 || excludeThreads.count(chat.thread) != 0 ||
               ContainsAny(loweredText, excludeWords) || HoldsAny(words, excludeCommands);
    }
};

CCommentFilter::CCommentFilter() = default;
CCommentFilter::~CCommentFilter() = default;

void CCommentFilter::LoadFilterFiles(const std::vector<std::wstring>& paths) {
    // The files are read before the lock is taken, so testers are not held up by disk reads.
    auto lists = std::make_shared<Lists>();
    for (const std::wstring& path : paths) {
        lists->Read(path);
    }
    CAutoLock lock(m_lock);
    m_global = std::move(lists);
}

void CCommentFilter::LoadLocalFilter(const std::wstring& commentPath) {
    std::shared_ptr<Lists> lists;
    // An empty comment path leaves the local lists null.
    if (!commentPath.empty()) {
        lists = std::make_shared<Lists>();
        lists->Read(GetLocalFilterPath(commentPath));
    }
    CAutoLock lock(m_lock);
    m_local = std::move(lists);
}

void CCommentFilter::ClearFilters() {
    CAutoLock lock(m_lock);
    m_global.reset();
    m_local.reset();
}

bool CCommentFilter::IsFilterEmpty() const {
    CAutoLock lock(m_lock);
    // Only exclude entries count: lists with only include or replace lines are empty by this test,
    // and the settings are not consulted.
    return !(m_global && m_global->HasExcludes()) && !(m_local && m_local->HasExcludes());
}

bool CCommentFilter::IsCommentAllowed(ChatData& chat) const {
    // Each call builds a Tester, so the settings are read and the lock taken once for this one
    // chat.
    return Tester(*this).IsCommentAllowed(chat);
}

CCommentFilter::Tester::Tester(const CCommentFilter& filter) {
    // Settings are read before the lock, so the lock guards only the pointer copies.
    const std::shared_ptr<const EngineSettings> settings = GetEngineSettings();
    {
        CAutoLock lock(filter.m_lock);
        if (settings->EnableFilter) {
            m_applied[0] = filter.m_global;
            if (settings->EnableLocalFilter) {
                m_applied[1] = filter.m_local;
            }
        }
    }
    // Decided once per Tester, so chats skip lowering or splitting when no applied list has word
    // or command entries.
    for (const auto& lists : m_applied) {
        if (lists) {
            m_needsWords = m_needsWords || lists->HasCommandTests();
            m_needsText = m_needsText || !lists->excludeWords.empty() || !lists->includeWords.empty();
        }
    }
}

bool CCommentFilter::Tester::IsCommentAllowed(ChatData& chat) {
    for (const auto& lists : m_applied) {
        if (lists) {
            // Global rules run before local ones, and they change chat even when it ends up
            // hidden.
            lists->Replace(chat);
        }
    }
    m_lowered.clear();
    if (m_needsText) {
        ToLower(chat.text, m_lowered);
    }
    // m_words views into chat.mail, so it is built after the replace rules changed the command,
    // and stays valid only while the command is left alone.
    m_words.clear();
    if (m_needsWords) {
        SplitCommandWords(chat.mail, m_words);
        SortWords(m_words);
    }
    // An include entry in either list shields the comment from the excludes of both: a user ID
    // included locally is shown even if a global word would hide it.
    bool included = false;
    for (const auto& lists : m_applied) {
        included = included || (lists && lists->Includes(chat, m_lowered, m_words));
    }
    if (!included) {
        for (const auto& lists : m_applied) {
            if (lists && lists->Excludes(chat, m_lowered, m_words)) {
                return false;
            }
        }
    }
    // A deleted comment is hidden even when an include entry matched.
    return chat.deleted == 0;
}

std::wstring GetLocalFilterPath(const std::wstring& commentPath) {
    const std::wstring id = GetVideoIdFromFilePath(commentPath);
    if (id.empty()) {
        return RemoveExtension(commentPath) + L".ngfilter";
    }
    return GetDirectoryPath(commentPath) + id + L".ngfilter";
}

std::vector<std::wstring> ListFilterFiles(const std::wstring& folder) {
    std::vector<std::wstring> files;
    EnumerateFiles(folder, L"*.txt", files, true, false, false);
    return files;
}

bool AppendFilterEntry(const std::wstring& filterFilePath, const std::wstring& kind, const std::wstring& value) {
    const bool known =
        std::any_of(std::begin(kKinds), std::end(kKinds), [&kind](const wchar_t* k) { return kind == k; });
    // A line break would split the value into several entries, so such values are refused.
    if (!known || value.empty() || value.find_first_of(L"\r\n") != std::wstring::npos) {
        return false;
    }
    CSectionFile file(filterFilePath);
    return file.AppendLine(kind, value);
}

CCommentFilter& GetCommentFilter() {
    // Built on first call; C++ makes the initialisation of a function-local static thread-safe.
    static CCommentFilter filter;
    return filter;
}
