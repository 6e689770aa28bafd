; labels, equates, forward and backward references, relative labels
screen   = $2100
count    equ 4
.org $8000
start:  sei
        clc
        xce
        rep #$30            ; 16-bit registers
        .mx 16
        ldx #table_end-table-1
-       lda table,x
        sta $7e0000,x
        dex
        bpl -
        bra +
        nop
+       lda #screen+count*2
        jsr sub
        jmp start
sub     lda <(screen >> 8)
        rts
table   .dw $1234, forward, 'AB', -1
table_end
forward = * - 2
