// Zorvik's PLY library: reads and writes PLY meshes (ascii, binary little- and
// big-endian) through a callback-per-value interface.
//
// Conventions of every function below: 1 means success, 0 failure (or a handle
// and null). Every failure is reported once through the handle's error callback,
// with the file name and where it happened (line number for ascii, byte offset
// for binary). The library never trusts the file: a malformed header or body
// makes the call fail, never crashes, hangs or reads or writes out of bounds,
// and nothing is allocated in proportion to a declared record count.
#ifndef ZORVIK_PLY_H
#define ZORVIK_PLY_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct t_ply_ *p_ply;
typedef struct t_ply_element_ *p_ply_element;
typedef struct t_ply_property_ *p_ply_property;
typedef struct t_ply_argument_ *p_ply_argument;

// Type codes. A code stands for the type name as the header spelled it:
// "float" and "float32" are different codes of the same storage.
typedef enum e_ply_type {
    PLY_INT8, PLY_UINT8, PLY_INT16, PLY_UINT16,
    PLY_INT32, PLY_UINT32, PLY_FLOAT32, PLY_FLOAT64,
    PLY_CHAR, PLY_UCHAR, PLY_SHORT, PLY_USHORT,
    PLY_INT, PLY_UINT, PLY_FLOAT, PLY_DOUBLE,
    PLY_LIST
} e_ply_type;

typedef enum e_ply_storage_mode {
    PLY_BIG_ENDIAN,
    PLY_LITTLE_ENDIAN,
    PLY_ASCII,
    PLY_DEFAULT  // the machine's own byte order
} e_ply_storage_mode;

// Receives every error of a handle: one message, without a line end.
typedef void (*p_ply_error_cb)(p_ply ply, const char *message);
// Called once per value read; returning 0 stops the read (ply_read fails).
typedef int (*p_ply_read_cb)(p_ply_argument argument);

// The handler used when a caller passes a null error callback: prints
// "ply: <message>" and a line end on standard error.
void ply_default_error_cb(p_ply ply, const char *message);

// ---- Reading ----

// Opens a file for reading. Null error_cb means the default handler. idata and
// pdata are the handle's user data. Returns null when the file cannot be opened.
p_ply ply_open(const char *name, p_ply_error_cb error_cb, long idata, void *pdata);

// Reads and checks the whole header: "ply", comment and obj_info lines
// anywhere (a bare "comment" too), the format line, elements and properties,
// "end_header". Lines may end in LF or CR LF; exactly one line end is consumed
// after "end_header", so a binary body may start with 0x0A or 0x0D. A header
// line longer than 1 MiB is refused. Fails on any malformed header.
int ply_read_header(p_ply ply);

// Registers read_cb (with its user data) for one property of one element.
// Returns the element's record count when both exist, else 0 (so an element of
// zero records counts as absent). A null read_cb unregisters.
long ply_set_read_cb(p_ply ply, const char *element_name, const char *property_name,
                     p_ply_read_cb read_cb, void *pdata, long idata);

// Reads the body: elements in file order, records in order, properties in
// declared order. A scalar calls its callback once per record with value
// index 0; a list once for its length with value index -1, then once per entry
// with 0, 1, 2 ... Properties without a callback are read and discarded.
// Ascii values are blank-separated tokens (records may share or span lines, the
// last line end may be missing); a float/float32 value is rounded to 32 bits
// as a binary file stores it; a token longer than 1 MiB, or anything but blanks
// after the last record, is refused. Bytes after a binary body are ignored.
// Fails on a malformed or truncated body, or when a callback returns 0.
int ply_read(p_ply ply);

// For a reading handle: releases it. For a writing handle: checks that every
// declared record was written, flushes and closes the file; fails when records
// are missing, on a write, flush or close error (a full disk), or when some
// value could not be written as its type. Always releases the handle.
int ply_close(p_ply ply);

// ---- Inside a read callback ----

// The element being read and the record's index within it.
int ply_get_argument_element(p_ply_argument argument, p_ply_element *element,
                             long *instance_index);
// The property being read, the list length (1 for a scalar) and the value
// index (-1 for a list's length entry). Null out-pointers are skipped.
int ply_get_argument_property(p_ply_argument argument, p_ply_property *property,
                              long *length, long *value_index);
// The user data given to ply_set_read_cb.
int ply_get_argument_user_data(p_ply_argument argument, void **pdata, long *idata);
// The value, converted to double.
double ply_get_argument_value(p_ply_argument argument);

// A property's name and types; length_type and value_type are meaningful for
// lists only. Null out-pointers are skipped.
int ply_get_property_info(p_ply_property property, const char **name, e_ply_type *type,
                          e_ply_type *length_type, e_ply_type *value_type);
// An element's name and record count. Null out-pointers are skipped.
int ply_get_element_info(p_ply_element element, const char **name, long *ninstances);

// ---- Walking a read header ----

// The element after `last` in file order (the first one when `last` is null);
// null after the last element or before the header is read.
p_ply_element ply_get_next_element(p_ply ply, p_ply_element last);
// The property of `element` after `last` in declared order (the first one when
// `last` is null); null after the last property.
p_ply_property ply_get_next_property(p_ply_element element, p_ply_property last);
// The user data given to ply_open or ply_create (for use in an error callback).
int ply_get_ply_user_data(p_ply ply, void **pdata, long *idata);

// ---- Writing ----

// Creates (truncates) a file for writing in the given storage mode. Returns
// null when the file cannot be created.
p_ply ply_create(const char *name, e_ply_storage_mode storage_mode,
                 p_ply_error_cb error_cb, long idata, void *pdata);
// Declares the next element; fails on a repeated name or a negative count.
int ply_add_element(p_ply ply, const char *name, long ninstances);
// Declares a scalar property of the last element; fails before any element, on
// a repeated name, or on PLY_LIST.
int ply_add_scalar_property(p_ply ply, const char *name, e_ply_type type);
// Declares a list property of the last element; the length type must be an
// integer type.
int ply_add_list_property(p_ply ply, const char *name, e_ply_type length_type,
                          e_ply_type value_type);
// Adds a "comment" / "obj_info" header line (no line end inside).
int ply_add_comment(p_ply ply, const char *comment);
int ply_add_obj_info(p_ply ply, const char *obj_info);
// Writes the header: "ply", "format <ascii|binary_little_endian|
// binary_big_endian> 1.0", the comments and obj_info lines, then per element
// "element <name> <count>" with "property <type> <name>" or
// "property list <ltype> <vtype> <name>" lines, and "end_header".
int ply_write_header(p_ply ply);
// Writes the next value of the body: values go to the properties of the
// current record in declared order, records and elements follow by themselves.
// For a list the first value is its length. In ascii, integer types print as
// whole numbers, float types as "%g" (float/float32 rounded to 32 bits first),
// values separated by one blank and a line feed ending every record; the text
// never depends on the locale. A value for an integer type is truncated toward
// zero. Fails on a value outside an integer type's range (or not finite): the
// nearest value of the type (0 for NaN) is written in its place, so the file
// keeps its shape, and ply_close fails too. Fails on more values than declared
// (nothing written; reported once).
int ply_write(p_ply ply, double value);

#ifdef __cplusplus
}
#endif

#endif
