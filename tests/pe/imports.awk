# Reads `objdump -p` of a PE file and prints each import as DLL:function, the
# DLL name upper-cased as in the import lists.
/DLL Name:/ { dll = toupper($3); next }
dll != "" && NF == 0 { dll = ""; next }
dll != "" && $1 ~ /^[0-9a-f]+$/ && NF == 3 { print dll ":" $3 }
