; Helpers shared by the demo. Every macro expects an 8-bit accumulator and 16-bit index
; registers. Arguments are evaluated at the call, so each parameter stands for a number.

; Stores an 8-bit value into a register.
SETREG   .MACRO (REG,VALUE)
         LDA #VALUE
         STA REG
         .ENDM

; Writes a 16-bit value into a write-twice register (scroll registers): low byte first.
SETREG2  .MACRO (REG,VALUE)
         LDA #VALUE & $FF
         STA REG
         LDA #VALUE >> 8
         STA REG
         .ENDM

; Copies COUNT bytes (0 = 65536) from the long address SRC to the register $21xx named by REG,
; with DMA channel 0 in transfer mode MODE.
DMA      .MACRO (MODE,REG,SRC,COUNT)
         LDA #MODE
         STA DMAP0
         LDA #REG & $FF
         STA BBAD0
         LDX #SRC & $FFFF
         STX A1T0L
         LDA #SRC >> 16
         STA A1B0
         LDX #COUNT
         STX DAS0L
         LDA #1
         STA MDMAEN
         .ENDM

; Copies COUNT bytes from SRC to video memory at word address DEST.
VRAMDMA  .MACRO (SRC,DEST,COUNT)
         LDX #DEST
         STX VMADDL
         .DMA (DMA_TWO,VMDATAL,SRC,COUNT)
         .ENDM

; Copies COUNT bytes of colours from SRC to colour memory from colour FIRST on.
CGDMA    .MACRO (SRC,FIRST,COUNT)
         .SETREG (CGADD,FIRST)
         .DMA (0,CGDATA,SRC,COUNT)
         .ENDM
