.hirom on
.org $c00000
; a HiROM program: code at $C0:8000, vectors and header at the end of the first 64 KB
        .pad $c08000
reset   sei
        clc
        xce
        rep #$30
        .mx 16
        lda #$1234
        ldx #$5678
        sep #$20
        .mem 8
        lda #$12
        jml reset
handler rti
.int
ALL   = handler
RESET = reset & $ffff
.end
.cart
NAME  = 'HiROM'
MAKEUP = $21
SIZE  = $1209
.end
