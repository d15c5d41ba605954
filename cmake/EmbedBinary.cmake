# Compiles binary files into the program through the assembler's .incbin: no giant
# initialiser lists, so a 25 MB payload assembles in well under a second.

set (CORVANE_CHUNK_SIZE 1000000)

# The Rubik Bold Italic font of the text logo, as RubikBoldItalic_goo_ttf / ..._ttfSize.
function (corvane_embed_font font output)
    file (SIZE "${font}" size)
    file (WRITE "${output}.tmp"
"#include \"${CMAKE_SOURCE_DIR}/resources/AsmSymbols.h\"
    .section .rdata,\"dr\"
    .balign 16
    .globl SYM(corvane_RubikBoldItalic_goo_ttf)
SYM(corvane_RubikBoldItalic_goo_ttf):
    .incbin \"${font}\"
    .byte 0
    .balign 4
    .globl SYM(corvane_RubikBoldItalic_goo_ttfSize)
SYM(corvane_RubikBoldItalic_goo_ttfSize):
    .long ${size}
")
    file (COPY_FILE "${output}.tmp" "${output}" ONLY_IF_DIFFERENT)
    set_source_files_properties ("${output}" PROPERTIES OBJECT_DEPENDS "${font}")
endfunction()

# The payload archive, split into constant arrays of CORVANE_CHUNK_SIZE bytes (the last one
# holds the rest) and listed in file order in corvanePayloadChunkTable.
function (corvane_embed_payload zip output)
    corvane_embed_chunks ("${zip}" "${output}" corvanePayload "Embedding the payload archive")
endfunction()

# Any file the same way, as <name>ChunkTable and <name>ChunkCount.
function (corvane_embed_chunks file output name comment)
    add_custom_command (OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -DZIP=${file} -DOUT=${output} -DCHUNK=${CORVANE_CHUNK_SIZE} -DNAME=${name}
                -DSYMBOLS=${CMAKE_SOURCE_DIR}/resources/AsmSymbols.h
                -P "${CMAKE_SOURCE_DIR}/cmake/WritePayloadChunks.cmake"
        DEPENDS "${file}" "${CMAKE_SOURCE_DIR}/cmake/WritePayloadChunks.cmake"
        COMMENT "${comment}"
        VERBATIM)
    set_source_files_properties ("${output}" PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${file}")
endfunction()
