-- The map store's tables: the catalogue of maps, layers and templates, the pages of graphic
-- objects with their index, the semantic objects' register and links, documents and raster
-- pictures. The data tables "Data_<T>", "Sem_Sem_<A>_<B>" and the scratch tables are made by the
-- map store library as it needs them. Loaded twice: every statement is idempotent.

CREATE TABLE IF NOT EXISTS public."Map" (
    "Map_Id" integer PRIMARY KEY,
    "Map_Name" text NOT NULL DEFAULT '',
    "Empty" boolean NOT NULL DEFAULT false,
    "Min_X" integer NOT NULL DEFAULT 0,
    "Min_Y" integer NOT NULL DEFAULT 0,
    "Max_X" integer NOT NULL DEFAULT 0,
    "Max_Y" integer NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS public."Layer" (
    "Number" integer PRIMARY KEY,
    "Order" integer NOT NULL DEFAULT 0,
    "Name" text NOT NULL DEFAULT '',
    "Type" integer NOT NULL DEFAULT 2,
    "Pen_Color" integer NOT NULL DEFAULT 0,
    "Brush_Color" integer NOT NULL DEFAULT 0,
    "Transparent" boolean NOT NULL DEFAULT false,
    "Visible" boolean NOT NULL DEFAULT true,
    "Brush_Type" integer NOT NULL DEFAULT 1,
    "Width" integer NOT NULL DEFAULT 1,
    "Min_Size" integer NOT NULL DEFAULT 0,
    "Max_Size" integer NOT NULL DEFAULT 0,
    "Min_Scale" integer NOT NULL DEFAULT 1,
    "Max_Scale" integer NOT NULL DEFAULT 1800000000,
    "File" text NOT NULL DEFAULT '',
    "Kind" integer NOT NULL DEFAULT 0,
    "Sign" bytea,
    "PalettePen" integer[],
    "PaletteBrush" integer[]
);

CREATE TABLE IF NOT EXISTS public."Template" (
    "Template_Id" integer PRIMARY KEY,
    "Template_Name" text NOT NULL DEFAULT '',
    "Entry_Flag" boolean NOT NULL DEFAULT false,
    "DateTime" bigint NOT NULL DEFAULT 0,
    "Key" bigint NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS public."Field" (
    "Field_Id" integer NOT NULL,
    "Template_Id" integer NOT NULL,
    "Field_Name" text NOT NULL DEFAULT '',
    "Field_Type" text NOT NULL DEFAULT 'text',
    "Field_Role" text NOT NULL DEFAULT 'info',
    "Visible" boolean NOT NULL DEFAULT true,
    "DateTime" bigint NOT NULL DEFAULT 0,
    "Key" bigint NOT NULL DEFAULT 0,
    PRIMARY KEY ("Template_Id", "Field_Id")
);

CREATE TABLE IF NOT EXISTS public."Template_Template" (
    "Id" bigserial PRIMARY KEY,
    "Template_Owner_Id" integer NOT NULL,
    "Template_Id" integer NOT NULL,
    "Visible_In_Find" boolean NOT NULL DEFAULT true,
    "Order_In_Find" integer NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS "Template_Template_owner" ON public."Template_Template" ("Template_Owner_Id");
CREATE INDEX IF NOT EXISTS "Template_Template_lower" ON public."Template_Template" ("Template_Id");

CREATE TABLE IF NOT EXISTS public."GraphPage" (
    "Page_Id" bigint PRIMARY KEY,
    "Cat" bytea,
    "Pnt" bytea
);

CREATE TABLE IF NOT EXISTS public."Obj_Page" (
    "Graph_Id" bigint NOT NULL,
    "Page_Id" bigint NOT NULL,
    "Map_Id" integer NOT NULL,
    "NL" integer NOT NULL,
    "ChangeTime" integer NOT NULL,
    "User" bigint DEFAULT 0,
    "Del" boolean DEFAULT false,
    PRIMARY KEY ("Graph_Id", "Page_Id")
);
CREATE INDEX IF NOT EXISTS "Obj_Page_page" ON public."Obj_Page" ("Page_Id");
CREATE INDEX IF NOT EXISTS "Obj_Page_map" ON public."Obj_Page" ("Map_Id", "NL");

CREATE TABLE IF NOT EXISTS public."Links_GObj" (
    "Id" bigint PRIMARY KEY,
    "OwnerId" bigint NOT NULL
);
CREATE INDEX IF NOT EXISTS "Links_GObj_owner" ON public."Links_GObj" ("OwnerId");

CREATE TABLE IF NOT EXISTS public."Sem_Map" (
    "Sem_Id" bigint PRIMARY KEY,
    "Map_Id" integer NOT NULL DEFAULT 0,
    "User" bigint DEFAULT 0,
    "ChangeTime" integer NOT NULL DEFAULT 0,
    "Del" boolean DEFAULT false,
    "Template" integer NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS "Sem_Map_template" ON public."Sem_Map" ("Template");

CREATE TABLE IF NOT EXISTS public."Sem_Graph" (
    "Template_Id" smallint NOT NULL,
    "Sem_Id" bigint NOT NULL,
    "Graph_Id" bigint NOT NULL,
    PRIMARY KEY ("Sem_Id", "Graph_Id")
);
CREATE INDEX IF NOT EXISTS "Sem_Graph_graph" ON public."Sem_Graph" ("Graph_Id");

CREATE SCHEMA IF NOT EXISTS "LargeTables";

CREATE TABLE IF NOT EXISTS "LargeTables"."HugeData" (
    "Id" bigint PRIMARY KEY,
    "FName" text NOT NULL DEFAULT '',
    "Comment" text NOT NULL DEFAULT '',
    "Data_OID" oid
);

CREATE TABLE IF NOT EXISTS "LargeTables"."MapPictures" (
    "Id" bigserial PRIMARY KEY,
    "UUID" integer NOT NULL,
    "Type" text NOT NULL DEFAULT '1',
    "UUID_Source" integer,
    "Layer" integer,
    "Visible" boolean,
    "Level" integer NOT NULL DEFAULT 0,
    "Min_X" integer NOT NULL DEFAULT 0,
    "Min_Y" integer NOT NULL DEFAULT 0,
    "Max_X" integer NOT NULL DEFAULT 0,
    "Max_Y" integer NOT NULL DEFAULT 0
);
