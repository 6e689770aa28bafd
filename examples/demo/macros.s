; Small helpers shared by the demo

; Stores an 8-bit value into a register (accumulator must be 8-bit).
SETREG   .MACRO (REG,VALUE)
         LDA #VALUE
         STA REG
         .ENDM

; Waits for the start of the next vertical blank.
WAITVBL  .MACRO
-        LDA RDNMI
         BPL -
         .ENDM
