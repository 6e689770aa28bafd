; errors and warnings of two files on standard error
        .org $8000
        .include "inc.s"
copy    .macro (x)
        lda #x
        inx
        .endm
start   sep #$20
        lda #$0F
        .copy (3)
        lda [$1234]
        jsr far
        incc
        .if 1
        nop
tail    .macro
        nop
