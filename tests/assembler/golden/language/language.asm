; macros, modules with local labels, conditional assembly, binary include
.org $8000
DEBUG = 1
.include "macros.s"
        .LOADW ($1234)
        .LOADW (label2)
.if DEBUG
        .db "debug"
.else
        .db "release"
.endif
.ifdef DEBUG
        .db 1
.endif
.ifndef NOWHERE
        .db 2
.endif
.module first
@loop   dex
        bne @loop
-       bra -
.module second
@loop   dey
        bne @loop
label2  .bin "blob.bin"
        .incbin blob.bin
        .dw @loop
.echo "done"
