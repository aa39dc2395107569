' A Basic host of GLW.Video: creates the class by its name, joins a folder
' of bitmaps into a video and cuts videos back into bitmaps, writing what it
' gets into the output folder (results.txt, in UTF-16, one line per call,
' "OK" last when the script ran to its end).
' Arguments: the folder of bitmaps, an AVI file of raw frames, a file that
' is no video, the output folder.
Option Explicit

Dim frames, fixture, notVideo, out, fso, results, video, fenetre, destination
frames = WScript.Arguments(0)
fixture = WScript.Arguments(1)
notVideo = WScript.Arguments(2)
out = WScript.Arguments(3)
Set fso = CreateObject("Scripting.FileSystemObject")
Set results = fso.CreateTextFile(out & "\results.txt", True, True)
fso.CreateFolder out & "\back"
fso.CreateFolder out & "\fixture"

Set video = CreateObject("GLW.Video")
fenetre = 0

' The destination is a Variant: a String, and iFPS omitted (24).
destination = out & "\joined.avi"
results.WriteLine "Bmp2Avi " & CInt(video.Bmp2Avi(fenetre, frames & "\00000000.bmp", destination))
results.WriteLine "FormhWnd " & fenetre
' A String value rather than a variable, at 40 frames a second (30).
results.WriteLine "Bmp2Avi 40 " & CInt(video.Bmp2Avi(fenetre, frames & "\00000001.bmp", out & "\rate.avi", 40))

results.WriteLine "Avi2Bmp " & CInt(video.Avi2Bmp(out & "\joined.avi", out & "\back"))
' The folder named without its final backslash or with it.
results.WriteLine "Avi2Bmp fixture " & CInt(video.Avi2Bmp(fixture, out & "\fixture\"))
' A file that is no video: the box with its path, and False.
results.WriteLine "Avi2Bmp pas une video " & CInt(video.Avi2Bmp(notVideo, out & "\fixture"))
video.AnnuleOperation

' A destination with no string form reaches the host as its error, and no
' file is written.
On Error Resume Next
video.Bmp2Avi fenetre, frames & "\00000000.bmp", Null
results.WriteLine "Erreur " & Err.Number
Err.Clear
video.Bmp2Avi fenetre, frames & "\00000000.bmp", Array(out & "\tableau.avi")
results.WriteLine "Erreur " & Err.Number
On Error GoTo 0

results.WriteLine "OK"
results.Close
