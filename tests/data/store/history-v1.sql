-- A history database as the first layout (version 1) left it: searches,
-- their engines, hits and the hits' engines, without the full-text index.
CREATE TABLE search(
 id INTEGER PRIMARY KEY,
 query TEXT NOT NULL,
 query_mode INTEGER NOT NULL,
 duplicate_mode INTEGER NOT NULL,
 filter_mode INTEGER NOT NULL,
 merge INTEGER NOT NULL,
 include_words TEXT NOT NULL,
 exclude_words TEXT NOT NULL,
 started_at INTEGER NOT NULL,
 ended_at INTEGER NOT NULL,
 stopped INTEGER NOT NULL);
CREATE INDEX search_by_query ON search(query, query_mode, id);
CREATE INDEX search_by_start ON search(started_at);
CREATE TABLE search_engine(
 search INTEGER NOT NULL REFERENCES search(id) ON DELETE CASCADE,
 place INTEGER NOT NULL,
 name TEXT NOT NULL,
 ending TEXT NOT NULL,
 pages INTEGER NOT NULL,
 hits INTEGER NOT NULL,
 PRIMARY KEY(search, place)) WITHOUT ROWID;
CREATE TABLE hit(
 id INTEGER PRIMARY KEY,
 search INTEGER NOT NULL REFERENCES search(id) ON DELETE CASCADE,
 arrival INTEGER NOT NULL,
 title TEXT NOT NULL,
 url TEXT NOT NULL,
 description TEXT NOT NULL,
 found TEXT NOT NULL);
CREATE INDEX hit_by_search ON hit(search, arrival);
CREATE TABLE hit_engine(
 hit INTEGER NOT NULL REFERENCES hit(id) ON DELETE CASCADE,
 place INTEGER NOT NULL,
 engine TEXT NOT NULL,
 position INTEGER NOT NULL,
 PRIMARY KEY(hit, place)) WITHOUT ROWID;

INSERT INTO search VALUES (1, 'lighthouse keepers', 0, 3, 0, 0, '', '', 1700000000, 1700000010, 0);
INSERT INTO search_engine VALUES (1, 0, 'Alpha', 'done', 1, 2);
INSERT INTO search_engine VALUES (1, 1, 'Beta', 'timed out', 0, 0);
INSERT INTO hit VALUES (1, 1, 0, 'The last lighthouse keeper', 'http://a.example/keeper', 'A life on the rocks', '2023-11-14 22:13:20');
INSERT INTO hit VALUES (2, 1, 1, 'Foghorns', 'http://a.example/foghorn', 'Sound signals at sea', '2023-11-14 22:13:21');
INSERT INTO hit_engine VALUES (1, 0, 'Alpha', 0);
INSERT INTO hit_engine VALUES (2, 0, 'Alpha', 1);
PRAGMA user_version = 1;
