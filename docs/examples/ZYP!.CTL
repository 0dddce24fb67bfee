; ZYP!.CTL - the configuration of VARGO! ZYP, the who-is-online door.
;
; This is the configuration of the bundled demo BBS (scripts/demo): seven nodes,
; every column of the node list shown, idle texts, replacements and a semaphore
; text. Copy it into the door's folder (the folder of the zyp program, or the
; one ZYP_HOME names) and change what your BBS needs. The manual page
; zyp.ctl(5) describes every key, its range and its default.
;
; The form of a line is KEY=value. Keys may be written in any letter case;
; values keep theirs. Everything from a ";" on is a comment, also inside
; quotes, so no value can hold a ";". Blanks around a value are dropped unless
; the value is written between double quotes. Lines the door does not know are
; ignored without a message. A key given twice keeps its last value, except
; REPLACE and SEMA2UDOES, which add one entry per line.
;
; In a shell the file name needs quotes: cp 'ZYP!.CTL' /srv/bbs/zyp/

; ---- Layout of the node list -------------------------------------------------
; Rows and columns count from 1. Node n takes rows STARTY+2n-2 (number and
; columns) and STARTY+2n-1 (its activity text). A column whose X is 0 is not
; shown. A layout number out of range stops the door with "RANGE ERROR!".

LINES=7             ; nodes shown and selectable, 1 to 10; before any IDLE...n key above 3
STARTY=3            ; row of node 1, 1 to 20
LIGHTBARY=22        ; row of the menu, the prompts and the notices, 1 to 23
NODEX=2             ; column of the two-digit node number, 0 to 79
HANDLEX=6           ; the caller's handle (or name): column 0 to 79 ...
HANDLELEN=20        ; ... and width
INFOX=27            ; what the caller does (the status names below)
INFOLEN=15
LOCATIONX=43        ; where the caller lives
LOCATIONLEN=22
SPEEDX=66           ; connect speed, or LOCALSPEED for a local caller
SPEEDLEN=8
USERDOESX=6         ; the node's own activity text (its USERDOES file), on the second row
USERDOESLEN=70

; ---- Screens and texts ---------------------------------------------------------
; The screen drawn under the node list: a path without its extension; the door
; picks .ASC, .ANS, .AVT, .PCB or .RIP for the caller's terminal. A relative
; path starts from the node's work directory, where the BBS starts the door;
; the demo keeps it in its door folder beside the node folders. Use the full
; path of yours, for example C:\RA\ZYP\ZYPBACK or /srv/bbs/zyp/ZYPBACK.
ANSI=..\door\ZYPBACK

; This node's activity text while the caller watches the list (at most 70).
USERDOES="WATCHiNG THiS FiNE SCREEN :-)"
; Speed column text of a caller on the sysop's own keyboard (at most 10).
LOCALSPEED=LOCAL
; Notice when the chosen node has nobody on it, and the prompts of the two
; node choices (at most 80). The prompts' defaults start with the up and down
; arrows of the PC's character set, bytes 1Eh and 1Fh, in brackets.
;NOTBUSY="THIS LINE IS NOT BUSY DUDE !"
;VIEWNODE="CHOOSE NODE TO VIEW"
;MESSINODE="CHOOSE NODE FOR ONLINE-MESSAGE"

; The activity column of a busy node, by the BBS's status 0 to 7 (at most 20).
; The defaults are padded with blanks to 14 characters.
;ONLINE="ONLINE        "
;FILES="FiLE TRANSFER "
;MESSAGES="POST OFFICE   "
;DOOR="USiNG DOOR    "
;SYSCHAT="SYSOP CHAT    "
;QUESTIONAIRE="QUESTIONNAIRE "
;CONFERENCE="CONFERENCE    "
;NWUSERFORM="NEW USER FORM "

; A caller in another door shows that door's own status text. REPLACE=from:to
; shows "to" for it instead (letter case ignored; up to 50 lines, 20 characters
; each side).
REPLACE=VaRgO!ZYP:NODE VIEWER
REPLACE=qwk mail:MAIL PACKING

; ---- Colours -------------------------------------------------------------------
; Colours are PC colour numbers: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
; 5 magenta, 6 brown, 7 light grey, 8 to 15 their bright forms.
; The callers' texts in the list are coloured by kind of character:
; COLORS=background,other characters,digits,upper case,lower case and blank,128-255
COLORS=0,7,11,15,3,9

; ---- Nodes without a caller ------------------------------------------------------
; For each column a text per node (n = 1 to LINES) and one for all (n = 0),
; used where a node has none of its own: IDLEHANDLEn, IDLEINFOn, IDLELOCn
; (at most 30), IDLESPEEDn (at most 10), IDLEUDOESn (at most 80). Idle texts may
; hold colour codes: @X followed by two hex digits, background then foreground.
; Each column's colour: IDLEHANDLECLR=background,foreground.
IDLEHANDLE0="@X08-- free line --"
IDLEHANDLE7="@X0A>> call 555-0199 <<"
IDLEHANDLECLR=0,8
IDLEINFO0="IDLE"
IDLEINFOCLR=0,2
IDLELOC0="@X03The Night Owl"
IDLELOCCLR=0,3
IDLESPEED0="-----"
IDLESPEEDCLR=0,8
IDLEUDOES7="@X08Nobody here yet, be the first!"
IDLEUDOESCLR=0,7

; While a node has no caller and no IDLEUDOES text, each SEMA2UDOES=node:file:text
; whose file exists in the BBS's semaphore directory adds its text to the node's
; activity row (up to 50 lines; file at most 79, text at most 65 characters).
SEMA2UDOES=3:MAILER.3:Mail transfer with the hub

; ---- Who may kick ----------------------------------------------------------------
; A co-sysop sees " KICK USER " and the hidden callers: security level at least
; COSYSOPLVL, and, when COSYSOPFLAG is set, that flag (a letter A to D and a
; digit 1 to 8, B4 for flag 4 of set B). With both empty EVERY caller is a
; co-sysop, so set at least one of them.
COSYSOPLVL=100
;COSYSOPFLAG=B4

; ---- An extra menu entry -------------------------------------------------------
; EXTERNAL=menu text:command adds an entry that runs a program; the text ends
; at the first colon (at most 20 characters; quote the value to keep the
; blanks around the text, the light bar's margins), the command is the rest
; (at most 79).
;EXTERNAL=" BULLETINS :bulletins.sh /N"
