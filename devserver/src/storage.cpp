#include "storage.h"

#include <cstdio>

namespace devserver {

namespace {

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  onboarding_completed INTEGER NOT NULL DEFAULT 0,
  onboarding_json TEXT
);
CREATE TABLE IF NOT EXISTS tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS squads (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  invite_code TEXT NOT NULL UNIQUE,
  creator_id INTEGER NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS memberships (
  squad_id INTEGER NOT NULL REFERENCES squads(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  joined_at INTEGER NOT NULL,
  last_read_note_id INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (squad_id, user_id)
);
CREATE TABLE IF NOT EXISTS game_sections (
  id INTEGER PRIMARY KEY,
  squad_id INTEGER NOT NULL REFERENCES squads(id) ON DELETE CASCADE,
  game_name TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (squad_id, game_name COLLATE NOCASE)
);
CREATE TABLE IF NOT EXISTS section_leaves (
  squad_id INTEGER NOT NULL REFERENCES squads(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL,
  game_name TEXT NOT NULL COLLATE NOCASE,
  PRIMARY KEY (squad_id, user_id, game_name)
);
CREATE TABLE IF NOT EXISTS notes (
  id INTEGER PRIMARY KEY,
  squad_id INTEGER NOT NULL REFERENCES squads(id) ON DELETE CASCADE,
  author_id INTEGER NOT NULL,
  text TEXT NOT NULL,
  game_name TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  edited_at INTEGER,
  deleted INTEGER NOT NULL DEFAULT 0,
  reply_to_note_id INTEGER,
  attachment_kind TEXT,
  attachment_json TEXT
);
CREATE INDEX IF NOT EXISTS notes_by_squad ON notes (squad_id, id);
CREATE TABLE IF NOT EXISTS reactions (
  note_id INTEGER NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL,
  emoji TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (note_id, user_id, emoji)
);
CREATE TABLE IF NOT EXISTS presence (
  squad_id INTEGER NOT NULL REFERENCES squads(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  PRIMARY KEY (squad_id, user_id)
);
CREATE TABLE IF NOT EXISTS codices (
  id INTEGER PRIMARY KEY,
  squad_id INTEGER NOT NULL REFERENCES squads(id) ON DELETE CASCADE,
  game_name TEXT NOT NULL,
  shared_by INTEGER NOT NULL,
  wiki_json TEXT NOT NULL,
  written_count INTEGER NOT NULL,
  page_count INTEGER NOT NULL,
  shared_at INTEGER NOT NULL,
  UNIQUE (squad_id, game_name COLLATE NOCASE)
);
CREATE TABLE IF NOT EXISTS feedback (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL,
  question TEXT NOT NULL,
  answer TEXT NOT NULL,
  mode TEXT NOT NULL,
  game_name TEXT NOT NULL,
  rating TEXT NOT NULL,
  description TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS battlenet_links (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  battletag TEXT NOT NULL,
  linked_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS battlenet_pending (
  state_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS riot_links (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  riot_id TEXT NOT NULL,
  platform_route TEXT NOT NULL,
  linked_at INTEGER NOT NULL
);
)sql";

const char* const kWipe = R"sql(
DELETE FROM reactions; DELETE FROM presence; DELETE FROM codices; DELETE FROM notes;
DELETE FROM section_leaves; DELETE FROM game_sections; DELETE FROM memberships;
DELETE FROM squads; DELETE FROM feedback; DELETE FROM battlenet_links;
DELETE FROM battlenet_pending; DELETE FROM riot_links; DELETE FROM tokens; DELETE FROM users;
)sql";

}  // namespace

Db::~Db() {
    for (auto& [sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    if (db_)
        sqlite3_close(db_);
}

bool Db::open(const std::string& path, std::string& error) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        error = "cannot open database " + path + ": " + last_error();
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    if (!exec("PRAGMA journal_mode=WAL;") || !exec("PRAGMA foreign_keys=ON;") ||
        !exec("PRAGMA synchronous=NORMAL;") || !create_schema()) {
        error = "cannot prepare database " + path + ": " + last_error();
        return false;
    }
    return true;
}

bool Db::create_schema() {
    return exec(kSchema);
}

bool Db::exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "[WARNING] SQL failed: %s\n", message ? message : "?");
        sqlite3_free(message);
        return false;
    }
    return true;
}

void Db::wipe() {
    auto held = lock();
    exec("BEGIN IMMEDIATE;");
    exec(kWipe);
    exec("COMMIT;");
}

sqlite3_stmt* Db::statement(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end())
        return found->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "[WARNING] SQL prepare failed: %s\n", sqlite3_errmsg(db_));
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

Query::Query(Db& db, const char* sql) : stmt_(db.statement(sql)) {
    if (!stmt_)
        ok_ = false;
}

Query::~Query() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

Query& Query::bind(int64_t value) {
    if (stmt_ && sqlite3_bind_int64(stmt_, next_++, value) != SQLITE_OK)
        ok_ = false;
    return *this;
}

Query& Query::bind(const std::string& value) {
    if (stmt_ && sqlite3_bind_text(stmt_, next_++, value.data(), static_cast<int>(value.size()),
                                   SQLITE_TRANSIENT) != SQLITE_OK)
        ok_ = false;
    return *this;
}

Query& Query::bind_null() {
    if (stmt_ && sqlite3_bind_null(stmt_, next_++) != SQLITE_OK)
        ok_ = false;
    return *this;
}

bool Query::step() {
    if (!stmt_ || !ok_)
        return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        ok_ = false;
        std::fprintf(stderr, "[WARNING] SQL step failed: %s\n",
                     sqlite3_errmsg(sqlite3_db_handle(stmt_)));
    }
    return false;
}

bool Query::run() {
    while (step()) {
    }
    return ok_;
}

int64_t Query::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Query::text(int column) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!p)
        return {};
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool Query::is_null(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::optional<int64_t> Query::optional_integer(int column) const {
    if (is_null(column))
        return std::nullopt;
    return integer(column);
}

std::optional<std::string> Query::optional_text(int column) const {
    if (is_null(column))
        return std::nullopt;
    return text(column);
}

Transaction::Transaction(Db& db) : db_(db) {
    db_.exec("BEGIN IMMEDIATE;");
}

Transaction::~Transaction() {
    if (!done_)
        db_.exec("ROLLBACK;");
}

bool Transaction::commit() {
    done_ = true;
    return db_.exec("COMMIT;");
}

}  // namespace devserver
