-- The auxiliary servers' tables. The two log books (archive.gatelog, archive.pulselog) are made
-- by their servers at start and are not listed here.

-- Personal settings of the client programs (Profilekeep): one row per user and entry name;
-- "var_data" is the entry as the client part that wrote it stored it.
CREATE TABLE IF NOT EXISTS public."Profile_data" (
    id       integer,
    var_name text,
    var_data bytea
);
CREATE INDEX IF NOT EXISTS "Profile_data_user_idx" ON public."Profile_data" (id, var_name);

-- Stored documents (Papershelf). "Type" 1: "Body" holds the document; 2: "Body" holds the name of
-- a file in the server's documents folder. "Definition" is the key a tree entry opens it by.
CREATE TABLE IF NOT EXISTS public."Documents" (
    "ID"          serial PRIMARY KEY,
    "Name"        text,
    "Description" text,
    "Type"        integer,
    "Format"      integer,
    "Definition"  text,
    "Body"        bytea
);
CREATE INDEX IF NOT EXISTS "Documents_definition_idx" ON public."Documents" ("Definition");

-- The document tree: entries, the users' rights on them ("Permission" 1 shows the entry and
-- opens its documents), groups, groups inside groups ("Id_qroup" is the inner one) and entries
-- inside groups.
CREATE TABLE IF NOT EXISTS public."Docs" (
    "Id"          serial PRIMARY KEY,
    "Name"        text,
    "Description" text,
    "Definition"  text
);
CREATE TABLE IF NOT EXISTS public."Docs_permission" (
    "Id"            serial PRIMARY KEY,
    "Id_doc"        integer,
    "Permission"    integer,
    "Id_connection" integer
);
CREATE INDEX IF NOT EXISTS "Docs_permission_user_idx" ON public."Docs_permission" ("Id_connection", "Id_doc");
CREATE TABLE IF NOT EXISTS public."Groups_d" (
    "Id"          serial PRIMARY KEY,
    "Name"        text,
    "Description" text
);
CREATE TABLE IF NOT EXISTS public."Groups_groups_d" (
    "Id_owner_group" integer,
    "Id_qroup"       integer
);
CREATE TABLE IF NOT EXISTS public."Groups_docs" (
    "Id_group" integer,
    "Id_doc"   integer
);
