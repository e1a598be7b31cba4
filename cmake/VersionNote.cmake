# Gives an executable a version note: an ELF note section ".note.tandrel.version" owned by
# "Tandrel" whose text is the four-part version. common/versionnote.cpp reads it back from the file.
function(tandrel_version_note target version)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_versionnote.cpp")
  file(WRITE "${out}.in" "// generated: version note of ${target}\n__asm__(\".pushsection .note.tandrel.version,\\\"a\\\",@note\\n\"\n        \".balign 4\\n\"\n        \".long 8\\n\"\n        \".long 2f - 1f\\n\"\n        \".long 1\\n\"\n        \".asciz \\\"Tandrel\\\"\\n\"\n        \"1: .asciz \\\"${version}\\\"\\n\"\n        \"2: .balign 4\\n\"\n        \".popsection\\n\");\n")
  configure_file("${out}.in" "${out}" COPYONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()
