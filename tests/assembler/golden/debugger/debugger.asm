; debugger label files, a fixed header checksum and a command-line equate
.org $8000
INIDISP = $2100
FRAMES  = $7E0010
SCRATCH = $0020
SAVED   = $700000
reset   sei
        clc
        xce
        lda #LEVEL
        sta SCRATCH
.module video
@wait   wai
        bra @wait
.module sound
nmi
@wait   sta FRAMES
-       rti

.int
NMI   = nmi
RESET = reset
.end

.cart
TITLE   = "DEBUGGER FIXTURE"
MAKEUP  = $20
SIZE    = 6
SRAM    = 1
.end
