#pragma once
// The SQLite database: one connection in WAL mode behind one lock. Every statement is
// prepared once and bound by position; no SQL text is ever built from request data.

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace devserver {

class Db {
  public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    bool open(const std::string& path, std::string& error);
    // Callers hold this for the whole of one operation (several statements).
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }
    bool exec(const char* sql);  // fixed SQL only
    sqlite3_stmt* statement(const char* sql);
    int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    std::string last_error() const { return db_ ? sqlite3_errmsg(db_) : "not open"; }
    void wipe();  // empties every table (test-control reset)

  private:
    bool create_schema();
    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// One use of a prepared statement: bind in order, then step through rows.
class Query {
  public:
    Query(Db& db, const char* sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int64_t value);
    Query& bind(int value) { return bind(static_cast<int64_t>(value)); }
    Query& bind(bool value) { return bind(static_cast<int64_t>(value ? 1 : 0)); }
    Query& bind(const std::string& value);
    Query& bind(const char* value) { return bind(std::string(value)); }
    Query& bind_null();
    Query& bind(const std::optional<int64_t>& value) { return value ? bind(*value) : bind_null(); }
    Query& bind(const std::optional<std::string>& value) {
        return value ? bind(*value) : bind_null();
    }

    bool step();  // true when a row is available
    bool run();   // steps to the end; false on error
    bool ok() const { return ok_; }

    int64_t integer(int column) const;
    std::string text(int column) const;
    bool is_null(int column) const;
    std::optional<int64_t> optional_integer(int column) const;
    std::optional<std::string> optional_text(int column) const;

  private:
    sqlite3_stmt* stmt_;
    int next_ = 1;
    bool ok_ = true;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless commit() ran.
class Transaction {
  public:
    explicit Transaction(Db& db);
    ~Transaction();
    bool commit();

  private:
    Db& db_;
    bool done_ = false;
};

}  // namespace devserver
