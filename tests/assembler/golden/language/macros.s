LOADW   .MACRO (VALUE)
        lda #VALUE
        sta $2118
        .ENDM
