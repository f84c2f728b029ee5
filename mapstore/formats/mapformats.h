// Exchange files of the map store: MIF/MID pairs, the semantic-object files (VSF), the graph
// mediator files (VGF) with their OSM link files, template text files, and the path helpers.
//
// The caller opens and closes every file. Readers read line by line from the file's current
// position and never hold a whole file; writers write from the current position. Texts are
// Windows-1251 unless a file declares otherwise (a MIF "Charset" line).

#pragma once

#include "mapstore/msem.h"

#include <QList>
#include <QString>

#include <functional>

class QFile;
class QIODevice;
class QProgressBar;
class QTextStream;

// ---- MIF/MID ----

// The semantic objects of template `tmplt` on map `map`, with their values, one MIF "none" each.
// False (nothing written) when a file is null or the map holds no such object.
bool write_map_tmplt_objs_as_mid(QFile* mif, QFile* mid, int map, MTemplate* tmplt);
// The links from objects of `fromTemplate` on `map` to objects of `toTemplate`. The header is
// written in any case; false when a file is null or no link was found.
bool write_tmplts_links_as_mid(QFile* mif, QFile* mid, int map, int fromTemplate, int toTemplate);

// Imports a MIF/MID pair whose columns are the id columns and fields of `tmplt` (its fields are
// reloaded from the base). Null when an argument is null, a column matches no field, or no
// object was read.
MGraphObjects* read_mifs(QIODevice* mif, QIODevice* mid, MTemplate* tmplt, QProgressBar* bar);
// (Sem_Id_From, Sem_Id_To) pairs of a link MID file; lines without two numbers are skipped.
QList<QList<qint64>> read_semsem_links_mif(QIODevice* mid, QProgressBar* bar);
// A value from its MID text by field type text; null for an empty value or an unknown type.
MSem* get_sem(QString value, QString type);
// Occurrences of `pattern` in `text`, overlapping ones included; 0 for an empty pattern.
int count_occurence(QString text, QString pattern);

// Imports a MIF/MID pair of any origin: a template of text columns plus a graphic-link field is
// built from the header. `textInline`: a text clause's rectangle follows the text on its line.
// `k` scales planar coordinates. Null when no object was read.
MGraphObjects* read_gobjs_from_unspecified_mifs(QIODevice* mif, QIODevice* mid, bool textInline, QProgressBar* bar, double k);

// The minimal reader of single-section polylines (no scaling, no attributes).
class MGisObject
{
public:
    MGisObject() = default;
    ~MGisObject();
    MGisObject(const MGisObject&) = delete;
    MGisObject& operator=(const MGisObject&) = delete;
    QList<MSemObject*>* sems = nullptr;
    QList<MGraphObject*>* gos = nullptr;
};

class MMapInfo
{
public:
    MMapInfo() = default;
    ~MMapInfo();
    MMapInfo(const MMapInfo&) = delete;
    MMapInfo& operator=(const MMapInfo&) = delete;
    bool earth = false;
    QList<MGisObject*>* objs = nullptr;
    int readFiles(QIODevice* mif, QIODevice* mid);
    void delete_objs();
};

QString prune_mif_string(char* line);

// ---- VSF ----

// The question asked when field names of a VSF file and a template differ: true accepts. The
// default (no handler set) answers Cancel. Each question and its answer are logged.
using VsfNameQuestion = std::function<bool(const QString& first, const QString& second)>;
void set_vsf_name_question(VsfNameQuestion question);

bool write_sobjs_as_vsf(MSemObjs* sos, QFile* vsf, int i_map, MTemplate* tmplt, MTemplate* tmplt_old, QProgressBar* pb);
bool write_map_tmplt_objs_as_vsf(QFile* vsf, int i_map, MTemplate* tmplt, MTemplate* tmplt_old, QProgressBar* pb);
bool write_unspecified_sobjs_as_vsf(MSemObjs* sos, QFile* vsf, QProgressBar* pb);
MSemObjs* read_vsf(QFile* vsf, MTemplates* base, MTemplates* old, QTextStream* stream, bool check, QProgressBar* pb);
MSemObjs* read_unspecified_vsf(QFile* vsf, QProgressBar* pb);

// ---- VGF ----

// Never null; objects get their OSM identity from the link file when one is given.
MGraphObjects* read_vgf(QFile* vgf, QFile* osmLinks, QProgressBar* pb);

// ---- template text files ----

int write_tmplts_to_txt(QFile* file);
bool write_sem_map_structure_to_text(QFile* file);
// Upserts the file's templates, links and fields in one transaction; reads the lines
// write_tmplts_to_txt writes and the shorter import layout. 1 when the file was read whole and
// applied, else 0 (nothing applied).
int import_tmplts_from_txt(QFile* file);
// The older short layout, inserts only; 0 for a null file, else 1.
int read_tmplts_txt(QFile* file);

// ---- data files and file names ----

int write_data_files(QList<qint64> ids, QFile* file, QProgressBar* pb);
QString get_dir_name(QString path);
QString get_file_name(QString path);
QString get_file_name_without_extension(QString name);
