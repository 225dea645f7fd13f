# zorvik's usage text laid out as help2man reads help text. The words are the
# program's own and stay as they are; only the layout changes: "Usage:" and
# "Options:" at the margin, option and parameter rows as "  tag  text", the
# parameter file format as a section of its own and the closing paragraph
# about the derived mesh file under FILES. The keys are left to the page's
# KEYS section, which also tells the mouse buttons and the key aliases.
1{/^Zorvik$/d}
2{/^$/d}
s/^usage:\t/Usage: /
s/^\tOptions:$/Options:/
s/^\t\(-[a-z]\)\t\t- /  \1                  /
s/^\t\t\t  /                      /
/^\tControls:$/,/^$/d
s/^\tParameter file format:$/*Parameter file*/
s/^\t\t\(<[^>]*>\)\t\t- /  \1          /
s/^If the PLY input file/Files:\n\n&/
